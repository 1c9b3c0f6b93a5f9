#!/usr/bin/env python3
"""Writes a Chromium "Bookmarks" file of N bookmarks to standard output, in the
layout the browser writes (sorted keys, 3-space indent, MD5 checksum), with
folders nested up to 6 deep. Usage: gen_chrome_bookmarks.py N SEED"""
import hashlib
import json
import random
import sys

WORDS = ["news", "recipes", "Résumé", "docs", "kernel", "café", "travel", "music", "日本語",
         "wiki", "maps", "release notes", "tickets", "boards", "😀 fun", "Straße"]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_chrome_bookmarks.py N SEED")
    count, rng = int(sys.argv[1]), random.Random(int(sys.argv[2]))
    next_id = [0]

    def new_id():
        next_id[0] += 1
        return str(next_id[0])

    def folder(name):
        return {"children": [], "date_added": "13300000000000000", "date_last_used": "0",
                "date_modified": "13300000000000000",
                "guid": "%08x-0000-4000-8000-%012x" % (rng.getrandbits(32), rng.getrandbits(48)),
                "id": "", "name": name, "type": "folder"}

    roots = {"bookmark_bar": folder("Bookmarks bar"), "other": folder("Other bookmarks"),
             "synced": folder("Mobile bookmarks")}
    # Open folders per root, by depth; new bookmarks land in a random open folder.
    open_folders = [[roots["bookmark_bar"]], [roots["other"]], [roots["synced"]]]
    for n in range(count):
        stack = open_folders[rng.choices([0, 1, 2], weights=[6, 3, 1])[0]]
        if rng.random() < 0.05 and len(stack) < 7:
            child = folder(" ".join(rng.sample(WORDS, 2)))
            stack[-1]["children"].append(child)
            stack.append(child)
        elif rng.random() < 0.05 and len(stack) > 1:
            stack.pop()
        title = " ".join(rng.sample(WORDS, rng.randint(1, 4))) + " %d" % n
        url = "https://%s.example/%s?id=%d" % (rng.choice(["www", "docs", "mail", "shop"]),
                                               rng.choice(WORDS).replace(" ", "-"), n)
        stack[-1]["children"].append({
            "date_added": "13300000000000000", "date_last_used": "0",
            "guid": "%08x-0000-4000-8000-%012x" % (rng.getrandbits(32), rng.getrandbits(48)),
            "id": "", "name": title, "type": "url", "url": url})

    digest = hashlib.md5()
    # Ids in pre-order and the checksum over the same walk, without recursion.
    for name in ("bookmark_bar", "other", "synced"):
        work = [roots[name]]
        while work:
            node = work.pop()
            node["id"] = new_id()
            digest.update(node["id"].encode())
            digest.update(node["name"].encode("utf-16-le"))
            if node["type"] == "url":
                digest.update(b"url")
                digest.update(node["url"].encode())
            else:
                digest.update(b"folder")
                work.extend(reversed(node["children"]))
    document = {"checksum": digest.hexdigest(), "roots": roots, "version": 1}
    sys.stdout.write(json.dumps(document, indent=3, sort_keys=True, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes a browser file of N bookmarks for the qm-bench import commands.
Usage: gen_browser_files.py safari|firefox|cloudtabs|hook N SEED OUT
  safari    a binary Bookmarks.plist, folders nested up to 6 deep, with a Reading List
  firefox   a weave/bookmarks.sqlite sync mirror (its urls and items tables)
  cloudtabs a CloudTabs.db with 8 devices
  hook      a canned answer of Hook's script"""
import os
import plistlib
import random
import sqlite3
import sys

WORDS = ["news", "recipes", "Résumé", "docs", "kernel", "café", "travel", "music", "日本語",
         "wiki", "maps", "release notes", "tickets", "boards", "😀 fun", "Straße"]


def title(rng, n):
    return " ".join(rng.sample(WORDS, rng.randint(1, 4))) + " %d" % n


def url(rng, n):
    return "https://%s.example/%s?id=%d" % (rng.choice(["www", "docs", "mail", "shop"]),
                                            rng.choice(WORDS).replace(" ", "-"), n)


def safari(count, rng, out):
    def folder(name):
        return {"Title": name, "WebBookmarkType": "WebBookmarkTypeList", "Children": [],
                "WebBookmarkUUID": "%08X-0000-4000-8000-%012X" % (rng.getrandbits(32),
                                                                  rng.getrandbits(48))}
    bar, menu, reading = folder("BookmarksBar"), folder("BookmarksMenu"), folder(
        "com.apple.ReadingList")
    stacks = [[bar], [menu]]
    for n in range(count):
        stack = rng.choice(stacks)
        if rng.random() < 0.05 and len(stack) < 7:
            child = folder(" ".join(rng.sample(WORDS, 2)))
            stack[-1]["Children"].append(child)
            stack.append(child)
        elif rng.random() < 0.05 and len(stack) > 1:
            stack.pop()
        stack[-1]["Children"].append({
            "URIDictionary": {"title": title(rng, n)}, "URLString": url(rng, n),
            "WebBookmarkType": "WebBookmarkTypeLeaf",
            "WebBookmarkUUID": "%08X-0000-4000-8000-%012X" % (rng.getrandbits(32),
                                                              rng.getrandbits(48))})
    for n in range(count // 20):
        reading["Children"].append({"URIDictionary": {"title": "later %d" % n},
                                    "URLString": url(rng, n),
                                    "WebBookmarkType": "WebBookmarkTypeLeaf"})
    root = {"Children": [{"Title": "History", "WebBookmarkType": "WebBookmarkTypeProxy",
                          "WebBookmarkIdentifier": "History"}, bar, menu, reading],
            "Title": "", "WebBookmarkFileVersion": 1, "WebBookmarkType": "WebBookmarkTypeList"}
    with open(out, "wb") as f:
        plistlib.dump(root, f, fmt=plistlib.FMT_BINARY)


def firefox(count, rng, out):
    db = sqlite3.connect(out)
    db.executescript("""
CREATE TABLE items(id INTEGER PRIMARY KEY, guid TEXT UNIQUE NOT NULL, parentGuid TEXT,
  serverModified INTEGER NOT NULL DEFAULT 0, needsMerge BOOLEAN NOT NULL DEFAULT 0,
  validity INTEGER NOT NULL DEFAULT 1, isDeleted BOOLEAN NOT NULL DEFAULT 0,
  kind INTEGER NOT NULL DEFAULT -1, dateAdded INTEGER NOT NULL DEFAULT 0, title TEXT,
  urlId INTEGER REFERENCES urls(id) ON DELETE SET NULL, keyword TEXT, description TEXT,
  loadInSidebar BOOLEAN, smartBookmarkName TEXT, feedURL TEXT, siteURL TEXT, unknownFields TEXT);
CREATE TABLE urls(id INTEGER PRIMARY KEY, guid TEXT NOT NULL, url TEXT NOT NULL,
  hash INTEGER NOT NULL, revHost TEXT NOT NULL);
CREATE INDEX itemURLs ON items(urlId);""")
    db.executemany("INSERT INTO urls VALUES (?, ?, ?, ?, ?)",
                   ((n + 1, "u%d" % n, url(rng, n), n, "elpmaxe.") for n in range(count)))
    db.executemany("INSERT INTO items(id, guid, parentGuid, kind, title, urlId) "
                   "VALUES (?, ?, 'menu________', 1, ?, ?)",
                   ((n + 1, "b%d" % n, title(rng, n), n + 1) for n in range(count)))
    db.commit()
    db.close()


def cloudtabs(count, rng, out):
    db = sqlite3.connect(out)
    db.executescript("""
CREATE TABLE cloud_tab_devices (device_uuid TEXT PRIMARY KEY NOT NULL, system_fields BLOB NOT NULL,
  device_name TEXT, device_type_identifier TEXT, has_duplicate_device_name BOOLEAN DEFAULT 0,
  is_ephemeral_device BOOLEAN DEFAULT 0, last_modified REAL NOT NULL);
CREATE TABLE cloud_tabs (tab_uuid TEXT PRIMARY KEY NOT NULL, system_fields BLOB NOT NULL,
  device_uuid TEXT NOT NULL, position BLOB NOT NULL, title TEXT, url TEXT NOT NULL,
  is_showing_reader BOOLEAN DEFAULT 0, is_pinned BOOLEAN DEFAULT 0,
  reader_scroll_position_page_index INTEGER, scene_id TEXT, last_viewed_time REAL DEFAULT 0);
CREATE INDEX cloud_tabs__device_uuid ON cloud_tabs (device_uuid);""")
    db.executemany("INSERT INTO cloud_tab_devices(device_uuid, system_fields, device_name, "
                   "last_modified) VALUES (?, x'00', ?, 0)",
                   (("DEVICE-%d" % d, "Device %d" % d) for d in range(8)))
    db.executemany("INSERT INTO cloud_tabs(tab_uuid, system_fields, device_uuid, position, "
                   "title, url) VALUES (?, x'00', ?, x'00', ?, ?)",
                   (("T%d" % n, "DEVICE-%d" % rng.randrange(8), title(rng, n), url(rng, n))
                    for n in range(count)))
    db.commit()
    db.close()


def hook(count, rng, out):
    names = [title(rng, n) for n in range(count)]
    urls = [url(rng, n) for n in range(count)]
    with open(out, "w") as f:
        f.write("(((===)))".join(names) + "[[===]]" + "(((===)))".join(urls) + "\n")


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("safari", "firefox", "cloudtabs", "hook"):
        sys.exit(__doc__)
    kind, count, rng, out = sys.argv[1], int(sys.argv[2]), random.Random(int(sys.argv[3])), \
        sys.argv[4]
    if os.path.exists(out):
        os.remove(out)
    globals()[kind](count, rng, out)


if __name__ == "__main__":
    main()

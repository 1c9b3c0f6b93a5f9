#!/usr/bin/env python3
"""Writes a Chromium "Bookmarks" file of N bookmarks to standard output, in the
layout the browser writes (sorted keys, 3-space indent, MD5 checksum), with
folders nested up to 6 deep. Usage: gen_chrome_bookmarks.py N SEED"""
import random
import sys

from browser_formats import (chrome_document, chrome_folder, chrome_url, next_folder,
                             random_title, random_url, random_uuid)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_chrome_bookmarks.py N SEED")
    count, rng = int(sys.argv[1]), random.Random(int(sys.argv[2]))

    def folder(name):
        return chrome_folder(name, random_uuid(rng).lower())

    roots = {"bookmark_bar": folder("Bookmarks bar"), "other": folder("Other bookmarks"),
             "synced": folder("Mobile bookmarks")}
    # Open folders per root, by depth; new bookmarks land in a random open folder.
    open_folders = [[roots["bookmark_bar"]], [roots["other"]], [roots["synced"]]]
    for n in range(count):
        stack = open_folders[rng.choices([0, 1, 2], weights=[6, 3, 1])[0]]
        parent = next_folder(rng, stack, folder, "children")
        title, url = random_title(rng, n), random_url(rng, n)
        parent["children"].append(chrome_url(title, url, random_uuid(rng).lower()))
    sys.stdout.write(chrome_document(roots))


if __name__ == "__main__":
    main()

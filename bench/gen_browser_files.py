#!/usr/bin/env python3
"""Writes a browser file of N bookmarks for the qm-bench import commands.
Usage: gen_browser_files.py safari|firefox|cloudtabs|hook|html N SEED OUT
  safari    a binary Bookmarks.plist, folders nested up to 6 deep, with a Reading List
  firefox   a weave/bookmarks.sqlite sync mirror (its urls and items tables)
  cloudtabs a CloudTabs.db with 8 devices
  hook      a canned answer of Hook's script
  html      a browser's HTML bookmarks export (CRLF, folders, an icon on every 10th)
  custom    a custom bookmarks file: "title,URL" lines"""
import os
import plistlib
import random
import sys

from browser_formats import (CLOUD_TAB_DEVICES_TABLE, FIREFOX_ITEMS_TABLE, FIREFOX_URLS_TABLE,
                             netscape_html, new_database, next_folder, random_title as title,
                             random_url as url, random_uuid, safari_leaf)


def safari(count, rng, out):
    def folder(name):
        return {"Title": name, "WebBookmarkType": "WebBookmarkTypeList", "Children": [],
                "WebBookmarkUUID": random_uuid(rng)}
    bar, menu, reading = folder("BookmarksBar"), folder("BookmarksMenu"), folder(
        "com.apple.ReadingList")
    stacks = [[bar], [menu]]
    for n in range(count):
        parent = next_folder(rng, rng.choice(stacks), folder, "Children")
        parent["Children"].append(safari_leaf(title(rng, n), url(rng, n), random_uuid(rng)))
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
    db = new_database(out, FIREFOX_ITEMS_TABLE + FIREFOX_URLS_TABLE + """
CREATE INDEX itemURLs ON items(urlId);""")
    db.executemany("INSERT INTO urls VALUES (?, ?, ?, ?, ?)",
                   ((n + 1, "u%d" % n, url(rng, n), n, "elpmaxe.") for n in range(count)))
    db.executemany("INSERT INTO items(id, guid, parentGuid, kind, title, urlId) "
                   "VALUES (?, ?, 'menu________', 1, ?, ?)",
                   ((n + 1, "b%d" % n, title(rng, n), n + 1) for n in range(count)))
    db.commit()
    db.close()


def cloudtabs(count, rng, out):
    db = new_database(out, CLOUD_TAB_DEVICES_TABLE + """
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


def html(count, rng, out):
    icon = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR42mP4X2h"
            "JEmIY1TCqYfhqAAC3NakQ/mPIHwAAAABJRU5ErkJggg==")
    root = ("folder", "", [])
    stack = [root]
    for n in range(count):
        parent = next_folder(rng, stack, lambda name: ("folder", name, []), 2)
        parent[2].append(("url", title(rng, n), url(rng, n), icon if n % 10 == 0 else None))
    with open(out, "w", encoding="utf-8", newline="") as f:
        f.write(netscape_html(root[2]))


def custom(count, rng, out):
    with open(out, "w", encoding="utf-8") as f:
        for n in range(count):
            f.write("%s,%s\n" % (title(rng, n), url(rng, n)))


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("safari", "firefox", "cloudtabs", "hook", "html",
                                                      "custom"):
        sys.exit(__doc__)
    kind, count, rng, out = sys.argv[1], int(sys.argv[2]), random.Random(int(sys.argv[3])), \
        sys.argv[4]
    if os.path.exists(out):
        os.remove(out)
    globals()[kind](count, rng, out)


if __name__ == "__main__":
    main()

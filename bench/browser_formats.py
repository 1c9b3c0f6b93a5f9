"""The browsers' bookmark files as the qm-bench generators and the test
fixtures write them: node builders, the Chromium checksum, the database tables
the importers read, and the random words, titles, URLs and folder trees of the
generated files."""
import hashlib
import json
import os
import sqlite3

WORDS = ["news", "recipes", "Résumé", "docs", "kernel", "café", "travel", "music", "日本語",
         "wiki", "maps", "release notes", "tickets", "boards", "😀 fun", "Straße"]


def random_title(rng, n):
    return " ".join(rng.sample(WORDS, rng.randint(1, 4))) + " %d" % n


def random_url(rng, n):
    return "https://%s.example/%s?id=%d" % (rng.choice(["www", "docs", "mail", "shop"]),
                                            rng.choice(WORDS).replace(" ", "-"), n)


def random_uuid(rng):
    return "%08X-0000-4000-8000-%012X" % (rng.getrandbits(32), rng.getrandbits(48))


def next_folder(rng, stack, new_folder, children):
    """Grows a folder tree as bookmarks are added: now and then a new folder
    opens inside the open one (up to 6 below the root), or the open one closes.
    stack holds the open folders from the root; new_folder(name) makes a
    folder, whose list of children is under the key children. Answers the
    folder that the next bookmark goes in."""
    if rng.random() < 0.05 and len(stack) < 7:
        child = new_folder(" ".join(rng.sample(WORDS, 2)))
        stack[-1][children].append(child)
        stack.append(child)
    elif rng.random() < 0.05 and len(stack) > 1:
        stack.pop()
    return stack[-1]


# Chromium "Bookmarks" (JSON).
CHROME_ROOTS = ("bookmark_bar", "other", "synced")


def chrome_url(name, address, guid):
    return {"date_added": "13300000000000000", "date_last_used": "0", "guid": guid, "id": "",
            "name": name, "type": "url", "url": address}


def chrome_folder(name, guid, children=None):
    return {"children": [] if children is None else children, "date_added": "13300000000000000",
            "date_last_used": "0", "date_modified": "13300000000000000", "guid": guid, "id": "",
            "name": name, "type": "folder"}


def chrome_document(roots):
    """The file's text for the roots: ids numbered in pre-order, as the browser
    numbers them, the MD5 checksum over the same walk, sorted keys and a
    3-space indent."""
    digest = hashlib.md5()
    next_id = 0
    for name in CHROME_ROOTS:
        work = [roots[name]]
        while work:
            node = work.pop()
            next_id += 1
            node["id"] = str(next_id)
            digest.update(node["id"].encode())
            digest.update(node["name"].encode("utf-16-le"))
            if node["type"] == "url":
                digest.update(b"url")
                digest.update(node["url"].encode())
            else:
                digest.update(b"folder")
                work.extend(reversed(node["children"]))
    document = {"checksum": digest.hexdigest(), "roots": roots, "version": 1}
    return json.dumps(document, indent=3, sort_keys=True, ensure_ascii=False) + "\n"


# Safari Bookmarks.plist.
def safari_leaf(title, address, uuid):
    return {"URIDictionary": {"title": title}, "URLString": address,
            "WebBookmarkType": "WebBookmarkTypeLeaf", "WebBookmarkUUID": uuid}


# The tables of Firefox's sync mirror (weave/bookmarks.sqlite) that the importer reads.
FIREFOX_ITEMS_TABLE = """
CREATE TABLE items(id INTEGER PRIMARY KEY, guid TEXT UNIQUE NOT NULL, parentGuid TEXT,
  serverModified INTEGER NOT NULL DEFAULT 0, needsMerge BOOLEAN NOT NULL DEFAULT 0,
  validity INTEGER NOT NULL DEFAULT 1, isDeleted BOOLEAN NOT NULL DEFAULT 0,
  kind INTEGER NOT NULL DEFAULT -1, dateAdded INTEGER NOT NULL DEFAULT 0, title TEXT,
  urlId INTEGER REFERENCES urls(id) ON DELETE SET NULL, keyword TEXT, description TEXT,
  loadInSidebar BOOLEAN, smartBookmarkName TEXT, feedURL TEXT, siteURL TEXT, unknownFields TEXT);
"""
FIREFOX_URLS_TABLE = """
CREATE TABLE urls(id INTEGER PRIMARY KEY, guid TEXT NOT NULL, url TEXT NOT NULL,
  hash INTEGER NOT NULL, revHost TEXT NOT NULL);
"""

# The device table of Safari's CloudTabs.db.
CLOUD_TAB_DEVICES_TABLE = """
CREATE TABLE cloud_tab_devices (device_uuid TEXT PRIMARY KEY NOT NULL, system_fields BLOB NOT NULL,
  device_name TEXT, device_type_identifier TEXT, has_duplicate_device_name BOOLEAN DEFAULT 0,
  is_ephemeral_device BOOLEAN DEFAULT 0, last_modified REAL NOT NULL);
"""


def new_database(path, script):
    """A new SQLite file at path (replacing any there) with script run in it;
    answers the open connection."""
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript(script)
    return db


def netscape_html(tree, charset="UTF-8", line_end="\r\n"):
    """A bookmarks export as the browsers write it ("Export bookmarks"): the
    fixed header, then one <DT> line per bookmark or folder heading, folders
    as <DL><p> lists indented 4 spaces a level. tree is a list of
    ("url", title, address, icon-or-None) and ("folder", title, children).
    Titles are escaped as Chrome escapes them; the result is text, to be
    encoded in charset by the caller."""
    def escape(text):
        return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                .replace('"', "&quot;").replace("'", "&#39;"))

    lines = ["<!DOCTYPE NETSCAPE-Bookmark-file-1>",
             "<!-- This is an automatically generated file.",
             "     It will be read and overwritten.",
             "     DO NOT EDIT! -->",
             '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=%s">' % charset,
             "<TITLE>Bookmarks</TITLE>", "<H1>Bookmarks</H1>", "<DL><p>"]

    def walk(items, depth):
        pad = "    " * depth
        for item in items:
            if item[0] == "folder":
                lines.append('%s<DT><H3 ADD_DATE="1663142400" LAST_MODIFIED="1713434400">%s</H3>'
                             % (pad, escape(item[1])))
                lines.append(pad + "<DL><p>")
                walk(item[2], depth + 1)
                lines.append(pad + "</DL><p>")
            else:
                _, title, address, icon = item
                icon_attr = ' ICON="%s"' % icon if icon else ""
                lines.append('%s<DT><A HREF="%s" ADD_DATE="1663143600"%s>%s</A>'
                             % (pad, address.replace('"', "&quot;"), icon_attr, escape(title)))

    walk(tree, 1)
    lines.append("</DL><p>")
    return line_end.join(lines) + line_end

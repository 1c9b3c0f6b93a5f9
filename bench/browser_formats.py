"""The browsers' bookmark files as the qm-bench generators and the test
fixtures write them: node builders, the Chromium checksum, the database tables
the importers read, and the random words, titles, URLs and folder trees of the
generated files."""
import hashlib
import json
import os
import sqlite3

# Words of the generated titles, by script. About 30% of titles are not
# ASCII: accented Latin, Cyrillic, CJK, Arabic, or an emoji in an English title.
WORDS = ["news", "recipes", "docs", "kernel", "travel", "music", "wiki", "maps", "release",
         "notes", "tickets", "boards", "how", "to", "configure", "the", "best", "guide", "for",
         "python", "rust", "server", "reverse", "proxy", "with", "nginx", "docker", "compose",
         "install", "linux", "kubernetes", "cluster", "weather", "forecast", "daily", "report",
         "budget", "review", "quarterly", "planning", "sprint", "design", "system", "memory",
         "garden", "home", "kitchen", "pasta", "bread", "sourdough", "hiking", "trail", "map",
         "flight", "hotel", "booking", "account", "login", "mail", "calendar", "invoice", "tax",
         "return", "insurance", "car", "repair", "video", "lecture", "course", "introduction",
         "advanced", "tutorial", "question", "answer", "error", "message", "fix", "bug", "issue",
         "pull", "request", "branch", "merge", "conflict", "api", "reference", "manual", "book",
         "library", "project", "team", "meeting", "agenda", "history", "science", "space",
         "climate", "energy", "market", "stock", "price", "shop", "sale", "order", "status"]
LATIN = ["café", "Straße", "Müller", "résumé", "niño", "São Paulo", "Zürich", "crème brûlée",
         "français", "español", "über", "Ångström", "Łódź", "naïve", "façade", "jalapeño",
         "Kraków", "Málaga", "Bücher", "Öffnungszeiten", "économie", "pâtisserie", "Göteborg",
         "Séville", "año", "Ærø", "čeština", "Dvořák", "Ťažké", "Île-de-France"]
CYRILLIC = ["Москва", "новости", "погода", "рецепты", "документация", "музыка", "банк", "почта",
            "Санкт-Петербург", "расписание", "поиск", "фильмы", "книги", "работа", "продажа",
            "программирование", "учебник", "карта", "Київ", "История", "сервер", "настройка"]
CJK = ["日本語", "東京", "ニュース", "天気予報", "料理", "レシピ", "中文", "北京", "新闻", "音乐",
       "地图", "视频", "한국어", "서울", "뉴스", "날씨", "プログラミング", "入門", "使い方",
       "ブログ", "設定", "方法", "教程", "下载", "검색", "지도"]
ARABIC = ["القاهرة", "أخبار", "الطقس", "مرحبا", "موسيقى", "بنك", "وصفات", "خريطة", "كتب",
          "برمجة", "دليل", "الرياض", "السفر", "مكتبة", "تعليم"]
EMOJI = ["🎉", "😀", "🚀", "❤️", "👍🏽", "🇯🇵", "👨‍👩‍👧", "⭐", "🔥", "📚"]
# (title suffix, host, path kind)
SITES = [(" - Wikipedia", "en.wikipedia.org", "wiki"), (" - Stack Overflow", "stackoverflow.com",
          "questions"), (" - GitHub", "github.com", "repo"), (" - YouTube", "www.youtube.com",
          "watch"), ("", "www.nytimes.com", "article"), (" | MDN", "developer.mozilla.org",
          "docs"), ("", "medium.com", "article"), (" - Reddit", "www.reddit.com", "comments"),
         ("", "docs.python.org", "docs"), ("", "news.ycombinator.com", "item"),
         ("", "www.amazon.com", "product"), ("", "mail.google.com", "mail"),
         ("", "intranet.corp.example", "article"), ("", "www.bbc.co.uk", "article")]
LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"


def _title_words(rng):
    """The words of a title and whether it is ASCII."""
    count = rng.randint(4, 10)
    words = [rng.choice(WORDS) for _ in range(count)]
    words[0] = words[0].capitalize()
    if rng.random() >= 0.30:
        return words
    kind = rng.random()
    if kind < 0.30:
        pool = LATIN
    elif kind < 0.50:
        pool = CYRILLIC
    elif kind < 0.75:
        pool = CJK
    elif kind < 0.90:
        pool = ARABIC
    else:
        words.insert(rng.randrange(len(words) + 1), rng.choice(EMOJI))
        return words
    for k in rng.sample(range(len(words)), max(1, len(words) * 2 // 3)):
        words[k] = rng.choice(pool)
    return words


def _slug(rng, words):
    from urllib.parse import quote
    return quote("-".join(w.lower() for w in words[:7]), safe="-")


def random_site(rng):
    return rng.choice(SITES)


def random_title(rng, n, site=None):
    """A title of 4 to 10 words, most with the site's name after it; no commas
    or line breaks, so it also fits a custom bookmarks line."""
    site = site or SITES[n % len(SITES)]
    words = _title_words(rng)
    suffix = site[0] if rng.random() < 0.6 else ""
    return " ".join(words) + suffix


def random_url(rng, n, site=None):
    """An address on the site, unique by n, of the shape the site uses."""
    _, host, kind = site or SITES[n % len(SITES)]
    words = _title_words(rng)
    ident = n * 7919 + rng.randrange(7919)
    if kind == "wiki":
        from urllib.parse import quote
        path = "/wiki/" + quote("_".join(words[:3])) + "_%d" % n
    elif kind == "questions":
        path = "/questions/%d/%s" % (ident, _slug(rng, words))
    elif kind == "repo":
        path = "/%s/%s/issues/%d" % (rng.choice(WORDS), rng.choice(WORDS), ident)
    elif kind == "watch":
        path = "/watch?v=" + "".join(rng.choice(LETTERS) for _ in range(11)) + "&t=%d" % n
    elif kind == "docs":
        path = "/en-US/docs/%s/%s/%d.html" % (rng.choice(WORDS), rng.choice(WORDS), n)
    elif kind == "comments":
        path = "/r/%s/comments/%x/%s/" % (rng.choice(WORDS), ident, _slug(rng, words))
    elif kind == "item":
        path = "/item?id=%d" % ident
    elif kind == "product":
        path = "/%s/dp/B%09d/ref=sr_1_%d" % (_slug(rng, words), ident % 10**9, n % 50)
    elif kind == "mail":
        path = "/mail/u/0/#inbox/%016x" % (ident * 2654435761 % 2**64)
    else:
        path = "/%d/%02d/%02d/%s-%d.html" % (2015 + n % 10, 1 + n % 12, 1 + n % 28,
                                             _slug(rng, words), n)
    url = "https://" + host + path
    if rng.random() < 0.15:
        url += ("&" if "?" in url else "?") + "utm_source=newsletter&utm_medium=email"
    return url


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

#pragma once

#include "collection/clipboard/ClipboardItem.h"
#include "collection/clipboard/Link.h"
#include "collection/clipboard/LinkGroup.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SerialQueue;
class Store;

// The clipboard memory: every URL found in what the user copied, one group per
// copied content and one link per URL, kept for good in the store file
// "Quillmote.sqlite" of the application's folder. Used on the main thread;
// saves run in order on the memory's own writing thread, so a large content
// never holds the main thread, while the lists are read through a connection
// of their own.
class Database {
public:
    static Database& shared();
    // A memory kept in the given store file (the shared one uses storeURL()).
    explicit Database(std::string path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    static std::string storeURL();
    // The store file this memory keeps its records in.
    const std::string& storeFile() const { return storePath; }

    bool isReady = false;
    // The last item stored in this run. Belongs to the writing thread: read it
    // only once the saves given before have answered.
    std::shared_ptr<ClipboardItem> lastClipboardItem;

    // Opens the store once, migrating it as needed; the completion runs on the
    // main queue then, or at once when the store was already set up. It runs
    // even when the store could not be opened; saves then store nothing.
    void setup(std::function<void()> completion = {});
    // Stores the item's URLs (filling its extractedURLs) as one group with its
    // links, in one transaction; nothing for an item without URLs or equal to
    // the last one stored. Returns at once: the work runs on the writing
    // thread after the saves given before, and then the completion runs on the
    // main queue (in the order of the saves). The item is not to be changed
    // until then.
    void save(const std::shared_ptr<ClipboardItem>& clipboardItem,
              std::function<void()> completion = {});

    // Every link, sorted by dateCreated (links of one content in their text
    // order), as a list shows them: each with its id, dateCreated, urlStr and
    // group; the other attributes are not read here (the groups below give
    // whole records). Empty when the store is not open or cannot be read.
    std::vector<Link> findAllLinksSortedByDateCreated(bool ascending) const;
    // Every group with its links, whole records, sorted by dateCreated.
    std::vector<LinkGroup> findAllLinkGroupsSortedByDateCreated(bool ascending) const;

private:
    void store(const std::shared_ptr<ClipboardItem>& clipboardItem);

    std::string storePath;
    // The writing connection, used on the writing thread once set up, and the
    // reading one, used on the main thread.
    std::shared_ptr<Store> writer;
    std::unique_ptr<Store> reader;
    // Declared last, so that its pending saves end before what they use.
    std::unique_ptr<SerialQueue> writing;
};

// Speed of the custom text's cloud sync with a large text: the folder store's
// save and fetch, and one edit's way from one machine's upload to the other
// machine's file.
#include "BenchCommand.h"
#include "MarkGenerator.h"

#include "collection/sync/DataHelper.h"
#include "platform/cloud/CloudRecordStore.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Lets queued events and deliveries run, in slices of up to 5 ms, until done() holds; there is no
// time limit, so it returns only once the awaited callback has fired.
void pumpUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Builds lines of "title,url\n" from a generator seeded with edition, so one edition always gives
// the same text and each round can pass its own number to get its own text.
std::string customText(int lines, int edition) {
    std::mt19937 rng(static_cast<std::uint32_t>(edition));
    std::string text;
    for (int i = 0; i < lines; ++i) {
        const auto n = static_cast<std::size_t>(i);
        text += realisticTitle(rng, n) + "," + realisticUrl(rng, n) + "\n";
    }
    return text;
}

int run(const BenchArgs& args) {
    int lines = std::stoi(benchOption(args, "--lines", "10000"));
    int rounds = std::stoi(benchOption(args, "--rounds", "30"));
    char tmpl[] = "/tmp/qm-bench-cloud-XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::string cloud = root + "/cloud";
    FileManager::createDirectory(cloud);
    std::string text = customText(lines, 0);
    // Text size in KiB, e.g. 10240 bytes prints 10.
    printFigure("cloud.text_size", static_cast<double>(text.size()) / 1024.0, "KiB");

    // The store alone.
    CloudRecordStore store(cloud, DataHelper::containerIdentifier);
    // The asset file is written once and every save in the loop below points its record at that
    // same file.
    std::string assetPath = root + "/asset";
    FileManager::writeAtomically(assetPath, text);
    std::vector<double> saves, fetches;
    for (int i = 0; i < rounds; ++i) {
        // Each round saves a record under the same ID and then fetches that ID back, so each save
        // replaces the last and each fetch reads what was just saved.
        CloudRecord record(DataHelper::textContentsKey, DataHelper::noteRecordID());
        record.setObject(DataHelper::textContentsKey, CloudRecord::Asset(assetPath));
        auto start = Clock::now();
        store.save(record, CloudRecordStore::SavePolicy::AllKeys);
        saves.push_back(millisecondsSince(start));
        start = Clock::now();
        store.fetch(DataHelper::noteRecordID());
        fetches.push_back(millisecondsSince(start));
    }
    printFigure("cloud.store_save_median", median(saves), "ms");
    printFigure("cloud.store_save_p95", percentile(saves, 95), "ms");
    printFigure("cloud.store_save_p99", percentile(saves, 99), "ms");
    // Percentile 100 is the largest sample, hence the max figure.
    printFigure("cloud.store_save_max", percentile(saves, 100), "ms");
    printFigure("cloud.store_fetch_median", median(fetches), "ms");
    printFigure("cloud.store_fetch_p99", percentile(fetches, 99), "ms");
    printFigure("cloud.store_fetch_max", percentile(fetches, 100), "ms");

    // Two machines: an upload on one, then a fetch and apply on the other.
    auto machine = [&](const std::string& name) {
        // Each machine gets its own folder, settings and text file but shares the cloud folder, so
        // what one uploads the other can fetch; the lambda returns only after prepareCloudRecord
        // has called back.
        FileManager::createDirectory(root + "/" + name);
        auto settings = std::make_shared<UserDefaults>(root + "/" + name + "/settings.plist");
        settings->setString("customFilePath", root + "/" + name + "/text.txt");
        // An empty text never creates the record: start from the text.
        FileManager::writeAtomically(root + "/" + name + "/text.txt", text);
        auto helper = DataHelper::make(settings, cloud);
        bool ready = false;
        helper->prepareCloudRecord([&] { ready = true; });
        pumpUntil([&] { return ready; });
        return helper;
    };
    auto a = machine("a");
    auto b = machine("b");
    std::vector<double> uploads, applies;
    // Editions start at 1 so that every upload differs from the edition-0 text both machines
    // started with.
    for (int i = 1; i <= rounds; ++i) {
        std::string edition = customText(lines, i);
        auto start = Clock::now();
        bool uploaded = false;
        a->uploadText(edition, [&] { uploaded = true; });
        pumpUntil([&] { return uploaded; });
        uploads.push_back(millisecondsSince(start));
        start = Clock::now();
        bool applied = false;
        // Set again every round because the lambda captures this round's applied by reference; the
        // apply time runs until this callback fires.
        b->didFetchNewData = [&](const std::string&) { applied = true; };
        // The fetched text and record go straight to applyFetchedRecord, so the figure covers
        // fetch and apply together.
        b->fetchCloudText([&](auto t, auto r) { b->applyFetchedRecord(t, r); });
        pumpUntil([&] { return applied; });
        applies.push_back(millisecondsSince(start));
    }
    printFigure("cloud.upload_median", median(uploads), "ms");
    printFigure("cloud.fetch_apply_median", median(applies), "ms");
    printFigure("cloud.fetch_apply_p95", percentile(applies, 95), "ms");
    printFigure("cloud.fetch_apply_p99", percentile(applies, 99), "ms");
    printFigure("cloud.fetch_apply_max", percentile(applies, 100), "ms");

    // A crafted record: thousands of fields beyond the format's one, each
    // naming the text's asset with its right length and digest. A fetch of
    // the text field checks that asset once, whatever the record file names.
    std::string recordPath = store.recordFolder(DataHelper::noteRecordID()) + "/record.json";
    auto stored = CloudRecordStore::parseRecordFile(*FileManager::readData(recordPath));
    if (!stored)
        return 1;
    // Every extra field below names this same asset, the one the text field names.
    const auto assetName = stored->fields.at(DataHelper::textContentsKey).value;
    int extra = 0;
    // Grows the record one field at a time until its file text comes within 1024 bytes of
    // maxRecordFileBytes; the record text is rebuilt on each check, and this setup is not timed.
    for (; CloudRecordStore::recordFileText(*stored).size() <
           CloudRecordStore::maxRecordFileBytes - 1024;
         ++extra)
        stored->fields["extra" + std::to_string(extra)] = {true, assetName};
    FileManager::writeAtomically(recordPath, CloudRecordStore::recordFileText(*stored));
    printFigure("cloud.crafted_extra_fields", extra, "fields");
    std::vector<double> crafted;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        // Asks only for the text field, so the timing shows what the extra fields cost a fetch
        // that does not request them.
        auto fetched = store.fetch(DataHelper::noteRecordID(),
                                   std::vector<std::string>{DataHelper::textContentsKey});
        crafted.push_back(millisecondsSince(start));
        // A fetch that returns no record ends the bench with status 1.
        if (!fetched.record)
            return 1;
    }
    printFigure("cloud.crafted_fetch_median", median(crafted), "ms");
    printFigure("cloud.crafted_fetch_p99", percentile(crafted, 99), "ms");
    printFigure("cloud.crafted_fetch_max", percentile(crafted, 100), "ms");

    // The error code keeps a failed removal from throwing; the figures are already printed.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}

BenchRegistration registration("cloud-sync", "[--lines N] [--rounds N]", run);

} // namespace

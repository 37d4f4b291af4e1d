#include "diagnostics/DiagnosticsSources.h"
#include "diagnostics/LiveLog.h"
#include "diagnostics/LogLine.h"
#include "diagnostics/SupportBundle.h"

#include "base/WorkCancelled.h"
#include "tests/support/Files.h"

#include <QFileInfo>
#include <private/qzipreader_p.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace zorbel {

namespace {

const std::string studyUid = "2.25.14232616279473661561";
const std::string shortUid = "1.2.3";
const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.c2lnbmF0dXJl";
const std::string archiveId = "6b9e19d9-62094390-5f9ddb01-4a191ae7-9766b715";

/// Whatever may be in no bundle, in no form.
const std::vector<std::string> needles{
    "mustermann",
    "erika",
    "Li^Wu",
    "Wu, Li",
    studyUid,
    "1.2.276.0.7230010.3.1.3.42",
    "1.3.6.1.4.1.9999.7.8",
    "uid 1.2.3,",
    jwt,
    "opaque-token-77",
    "s3cret-passw0rd",
    "rita.reader",
    "clinic.example",
    "Rita",
    archiveId,
    "0123456789abcdef01234567",
    "89abcdef0123456701234567",
    "/home/rita",
    "c:\\users\\rita",
    "7d444840-9dc0-11d1-b245-5ffdce74fad2",
    "MÜLLER-LÜDENSCHEIDT",
    "müller-lüdenscheidt",
    "stack memory"};

/// All of it, in one text.
std::string everything() {
    return "Patient MUSTERMANN^ERIKA (Erika Mustermann, Mustermanns) and Li^Wu or Wu, Li; "
           "Müller-Lüdenscheidt; study " +
           studyUid +
           ", series 1.2.276.0.7230010.3.1.3.42, uid 1.2.3, image 1.3.6.1.4.1.9999.7.8.dcm; Bearer " + jwt +
           " or " + jwt +
           " or opaque-token-77; password=s3cret-passw0rd&x=1; Rita.Reader@clinic.example; Rita Reader; " +
           archiveId +
           "; 7d444840-9dc0-11d1-b245-5ffdce74fad2; "
           "/home/rita/.cache/0123456789abcdef01234567/x, C:\\Users\\Rita\\AppData, "
           "89abcdef0123456701234567. "
           "Kept: VolumeCacheReader, 1.2.840.10008.1.2.4.70, Qt 6.4.2, 127.0.0.1";
}

class SupportBundle : public testing::Test {
protected:
    SupportBundle() {
        test::writeFile(
            folder_.path() / "zorbel-desktop.log",
            nlohmann::json{
                {"level", "info"},
                {"message", everything()},
                {"meta", {{"studyInstanceUID", studyUid}, {everything(), "x"}, {"accessToken", "opaque"}}}}
                    .dump() +
                "\n{\"message\":\"M\\u0075stermann\"}\n" + everything() + "\n");
        test::writeFile(crashes_ / "ZorbelWorkstation-20260102T030405Z-1.txt", "Signal 11\n" + everything());
        test::writeFile(crashes_ / "ZorbelWorkstation-20260102T030406Z-1.txt", "Signal 6\n" + everything());
        test::writeFile(
            crashes_ / "ZorbelWorkstation-20260102T030405Z-2.dmp", "stack memory " + everything());
        sources_.report = [] {
            return DiagnosticsReport{
                {"study", "Open study", {{"studyInstanceUID", studyUid}, {"source", everything()}}},
                {"storage",
                 "Storage",
                 {{"folder", "/home/rita/cache"}, {"nested", {everything(), 1, true}}}}};
        };
        sources_.settings = {
            {"session/lastEmail", "rita.reader@clinic.example"}, {"viewer/cacheDir", everything()}};
        sources_.telemetry = {
            {R"({"event":"app.startup","payload":{"x":")" + archiveId + "\"}}", true}, {everything(), false}};
        sources_.log = folder_.path() / "zorbel-desktop.log";
        sources_.crashDumps = CrashDumps(crashes_, "ZorbelWorkstation");
        sources_.keyFile = folder_.path() / "private" / "diagnostics.key";
        sources_.secrets = {
            .patients = {"Mustermann^Erika", "Li^Wu", "Müller-Lüdenscheidt"},
            .users = {"Rita Reader"},
            .tokens = {"opaque-token-77"},
            .studyUids = {studyUid, shortUid},
            .identifiers = {"0123456789abcdef01234567"},
            .homeFolders = {"/home/rita"}};
    }

    /// Name and contents of each entry.
    std::map<std::string, std::string> written(const std::vector<SupportBundleEntry>& entries) {
        const auto file = folder_.path() / "bundle.zip";
        writeSupportBundle(file, entries, nullptr);
        QZipReader zip(QString::fromStdString(file.string()));
        std::map<std::string, std::string> result;
        for (const auto& info : zip.fileInfoList())
            result[info.filePath.toStdString()] = zip.fileData(info.filePath).toStdString();
        EXPECT_EQ(result.size(), entries.size());
        return result;
    }

    test::TemporaryFolder folder_;
    std::filesystem::path crashes_ = folder_.path() / "crashes";
    SupportBundleSources sources_;
};

} // namespace

TEST_F(SupportBundle, HoldsNothingThatNamesAnybodyOrLetsAnybodyIn) {
    auto entries = supportBundleEntries(sources_);
    ASSERT_EQ(entries.size(), 8U);
    EXPECT_EQ(std::erase_if(entries, [](const auto& entry) { return entry.holdsMemory(); }), 1U);
    const auto bundle = written(entries);
    const std::string key = test::readFile(sources_.keyFile);
    EXPECT_EQ(key.size(), 32U);
    for (const auto& [name, contents] : bundle) {
        const QString all = QString::fromStdString(name + '\n' + contents);
        for (const std::string& needle : needles)
            EXPECT_FALSE(all.contains(QString::fromStdString(needle), Qt::CaseInsensitive))
                << needle << " in " << name << ":\n"
                << contents;
        EXPECT_EQ(contents.find(key), std::string::npos);
    }
    // What is of use stays.
    const std::string& log = bundle.at("zorbel-desktop.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
    for (const char* kept :
         {"1.2.840.10008.1.2.4.70", "Qt 6.4.2", "127.0.0.1", "\"level\":\"info\"", "~/.cache",
          "VolumeCacheReader"})
        EXPECT_NE(log.find(kept), std::string::npos) << kept;
    EXPECT_NE(bundle.at("telemetry.json").find("app.startup"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(bundle.at("report.json")).at("storage").at("folder"), "~/cache");
    EXPECT_EQ(bundle.count("crashes/ZorbelWorkstation-20260102T030405Z-1.txt"), 1U);
    EXPECT_EQ(bundle.count("crashes/ZorbelWorkstation-20260102T030406Z-1.txt"), 1U);
}

TEST_F(SupportBundle, NamesAStudyTheSameEverywhereOnOneComputerAlone) {
    const auto nameIn = [](const std::vector<SupportBundleEntry>& entries) {
        return nlohmann::json::parse(entries.front().contents)
            .at("study")
            .at("studyInstanceUID")
            .get<std::string>();
    };
    const auto first = supportBundleEntries(sources_);
    const std::string name = nameIn(first);
    EXPECT_TRUE(name.starts_with("study-")) << name;
    for (const auto& entry : first)
        if (entry.name == "zorbel-desktop.log" || entry.name.ends_with("-1.txt")) {
            EXPECT_NE(entry.contents.find(name), std::string::npos) << entry.name;
        }
    EXPECT_EQ(nameIn(supportBundleEntries(sources_)), name);
    sources_.keyFile = folder_.path() / "another" / "diagnostics.key";
    EXPECT_NE(nameIn(supportBundleEntries(sources_)), name);
}

TEST_F(SupportBundle, IsThereWholeOrNotAtAll) {
    std::string lines;
    for (int number = 0; lines.size() < (std::size_t{6} << 20); ++number)
        lines += "line " + std::to_string(number) + std::string(100, '.') + "\n";
    test::writeFile(sources_.log, lines);
    auto entries = supportBundleEntries(sources_);
    const std::string log = written(entries).at("zorbel-desktop.log");
    EXPECT_LE(log.size(), std::size_t{5} << 20);
    EXPECT_GT(log.size(), (std::size_t{5} << 20) - 200);
    EXPECT_TRUE(log.starts_with("line ") && lines.ends_with(log)) << log.substr(0, 50);
    // A dump that was ticked comes as it is.
    EXPECT_TRUE(
        written(entries).at("crashes/ZorbelWorkstation-20260102T030405Z-2.dmp").starts_with("stack memory"));

    const auto before = folder_.files();
    const std::atomic<bool> cancelled{true};
    const auto file = folder_.path() / "another.zip";
    EXPECT_THROW(writeSupportBundle(file, entries, &cancelled), WorkCancelled);
    EXPECT_THROW(
        writeSupportBundle(folder_.path() / "missing" / "b.zip", entries, nullptr), std::runtime_error);
    std::filesystem::remove(crashes_ / "ZorbelWorkstation-20260102T030405Z-2.dmp");
    EXPECT_THROW(writeSupportBundle(file, entries, nullptr), std::runtime_error);
    EXPECT_EQ(folder_.files(), before);
}

TEST(DiagnosticsSources, ASectionThatFailsSaysSoAmongTheOthers) {
    DiagnosticsSources sources;
    sources.add("one", "One", []() -> DiagnosticsJson { throw std::runtime_error("broken"); });
    sources.addMeasured("two", "Two", [] {
        return [] { return DiagnosticsJson{{"deep", {{"list", {1, 2}}, {"none", nullptr}}}, {"on", true}}; };
    });
    sources.addMeasured("three", "Three", []() -> DiagnosticsSources::Task {
        return []() -> DiagnosticsJson { throw std::runtime_error("late"); };
    });
    const auto report = sources.prepare()();
    EXPECT_EQ(
        reportJson(report).dump(),
        R"({"one":{"failure":"broken"},"two":{"deep":{"list":[1,2],"none":null},"on":true},"three":{"failure":"late"}})");
    EXPECT_EQ(
        reportText(report), "One\n  failure: broken\n\nTwo\n  deep:\n    list: 1, 2\n    none: —\n  on: "
                            "yes\n\nThree\n  failure: late\n");
}

TEST(LiveLog, KeepsTheLastLinesAndFiltersThem) {
    LiveLog log;
    for (std::size_t number = 0; number < LiveLog::mostLines + 10; ++number) {
        const std::string line = std::to_string(number) + "\n";
        log.write(line.data(), line.size());
    }
    const auto all = log.since(0);
    EXPECT_EQ(all.lines.size(), LiveLog::mostLines);
    EXPECT_EQ(all.lines.front(), "10");
    EXPECT_EQ(log.since(all.next - 2).lines.size(), 2U);
    EXPECT_TRUE(log.since(all.next).lines.empty());
    const std::string longest(LiveLog::longestLine * 2, 'x');
    for (int number = 0; number < 1000; ++number)
        log.write(longest.data(), longest.size());
    EXPECT_LE(log.since(0).lines.size(), LiveLog::mostBytes / LiveLog::longestLine);

    const auto line = LogLine::parse(
        R"({"ts":"2026-01-31T09:15:02.007Z","level":"warn","component":"Storage","correlationId":"","message":"Disk\nfull","meta":{"reason":"ENOSPC"}})"
        "\n");
    EXPECT_EQ(line.text, "09:15:02.007  WARN   Storage  Disk full  reason=ENOSPC");
    EXPECT_TRUE((LogFilter{LogLevel::Warn, "Storage", "enospc"}.matches(line)));
    EXPECT_FALSE((LogFilter{LogLevel::Error, {}, {}}.matches(line)));
    EXPECT_FALSE((LogFilter{LogLevel::Debug, "App", {}}.matches(line)));
    EXPECT_FALSE((LogFilter{LogLevel::Debug, {}, "full disk"}.matches(line)));
    EXPECT_EQ(LogLine::parse("no JSON\r\n").text, "no JSON");
}

} // namespace zorbel

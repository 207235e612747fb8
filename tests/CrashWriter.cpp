// The writer process of the crash-safety test (TestCrashSafety), killed at random moments:
//   CrashWriter custom FOLDER   saves the custom units of FOLDER over and over, switching
//                               between the two sets of CrashSafetyData.h
//   CrashWriter legacy FOLDER   loads the catalogue of FOLDER once, which converts files of
//                               the old layout, and then writes "done"
//   CrashWriter update FOLDER FILE   puts FOLDER/next-0 and FOLDER/next-1 in turn in place of
//                               FOLDER/FILE over and over, as a data update replaces units.dat
//                               or terms.dat
// It writes "ready" on standard output once it is about to write.

#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "tests/CrashSafetyData.h"
#include "updater/UpdateInstall.h"

#include <QLocale>

#include <cstdio>
#include <cstring>

namespace {

void Say(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void Ready()
{
    Say("ready\n");
}

int SaveCustomForever(const QString& folder)
{
    TConvCategories variants[2];
    for (int v = 0; v < 2; ++v) {
        const TLoadResult loaded = LoadCatalogueFiles(variants[v], folder, false);
        if (!loaded.Ok) {
            std::fprintf(stderr, "%s\n", qPrintable(loaded.Message));
            return 1;
        }
        // Only the shipped units stay; then this variant's own units.
        for (int c = 0; c < variants[v].Count(); ++c) {
            TConvCategory* category = variants[v].Categories(c);
            for (int u = category->UnitCount() - 1; u >= 0; --u)
                if (category->Units(u)->Custom)
                    category->DeleteUnit(u, false);
        }
        CrashData::AddCustomUnits(variants[v], v);
    }
    Ready();
    for (int i = 0;; i ^= 1)
        SaveCustomUnits(variants[i], folder);
}

int ConvertOnce(const QString& folder)
{
    Ready();
    TConvCategories catalogue;
    const TLoadResult loaded = LoadCatalogueFiles(catalogue, folder, false);
    if (!loaded.Ok) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.Message));
        return 1;
    }
    Say("done\n");
    return 0;
}

int ReplaceForever(const QString& folder, const QString& file)
{
    Ready();
    for (int i = 0;; i ^= 1)
        ReplaceDataFile(folder + QStringLiteral("next-%1").arg(i), folder + file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[1], "update") == 0)) {
        std::fputs("usage: CrashWriter custom|legacy FOLDER/ | update FOLDER/ FILE\n", stderr);
        return 2;
    }
    // Catalogue order, and so the bytes written, must not depend on the user's locale.
    SetNamesLocale(QLocale::c());
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "custom") == 0)
        return SaveCustomForever(folder);
    if (std::strcmp(argv[1], "legacy") == 0)
        return ConvertOnce(folder);
    if (std::strcmp(argv[1], "update") == 0)
        return ReplaceForever(folder, QString::fromLocal8Bit(argv[3]));
    std::fprintf(stderr, "unknown writer %s\n", argv[1]);
    return 2;
}

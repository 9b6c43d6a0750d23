// Runs mutated JSON files through the promises the fuzz entry point checks, so that every test
// run covers damaged input without a fuzzing build.

#include "json_fuzz.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <random>

using namespace varnolt;

// Each seed is checked unchanged first, then 300 times with one to three random edits stacked on a
// fresh copy. Edits work on bytes, not JSON tokens, so they can split an escape or a UTF-8
// sequence.
TEST(JSONFuzzSeeds, MutatedFilesKeepThePromises)
{
    // These two seeds keep the test running even if no fixture can be found or opened.
    QList<QByteArray> seeds{QByteArray("{\"a\": {\"b\": [1, [2, 3], {\"c\": true}]}, \"a.b\": null, \"\": \"\"}"),
                            QByteArray("{\"x\": {}, \"y\": [], \"z\": \"\\ud83d\\ude00\\/\"}")};
    QDirIterator it(QStringLiteral(VARNOLT_FIXTURES "/json"), {QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            seeds.append(file.readAll());
    }
    static const char interesting[] = "{}[]\",:.0e-\\ \n";
    // The fixed seed repeats the same random sequence, but all seeds draw from it in turn, so
    // adding a fixture changes the mutations of those after it.
    std::mt19937 random(13);
    auto pick = [&](qsizetype size) { return std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(size - 1, 0))(random); };
    for (const QByteArray &seed : seeds) {
        QString why;
        // A failure here ends the whole test, while a failing mutation below is reported and the
        // rounds go on.
        ASSERT_TRUE(test::jsonPromisesHold(seed, &why)) << why.toStdString() << "\n" << seed.constData();
        for (int round = 0; round < 300; ++round) {
            QByteArray mutated = seed;
            const int changes = std::uniform_int_distribution<int>(1, 3)(random);
            // Truncating at 0 empties the copy; stopping then keeps the next edit from indexing an
            // empty array.
            for (int c = 0; c < changes && !mutated.isEmpty(); ++c) {
                const qsizetype at = pick(mutated.size());
                switch (std::uniform_int_distribution<int>(0, 3)(random)) {
                case 0:
                    // Subtracting 1 leaves out the terminating NUL.
                    mutated[at] = interesting[pick(sizeof(interesting) - 1)];
                    break;
                case 1:
                    // Removes one to eight bytes, capped at the end: at 5 of 7, at most two.
                    mutated.remove(at, std::min<qsizetype>(pick(8) + 1, mutated.size() - at));
                    break;
                case 2:
                    mutated.insert(at, mutated.mid(pick(mutated.size()), pick(12) + 1));
                    break;
                default:
                    mutated.truncate(at);
                    break;
                }
            }
            EXPECT_TRUE(test::jsonPromisesHold(mutated, &why)) << why.toStdString() << "\nfrom:\n" << mutated.constData();
        }
    }
}

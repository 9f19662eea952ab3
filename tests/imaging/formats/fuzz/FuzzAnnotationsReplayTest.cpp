// Replays the annotation seeds, cut and damaged, through the fuzz entry with the normal
// compiler, and the inputs that once looped or crashed.
#include "FuzzAnnotations.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <random>

namespace {

// The application the marks need, made before the entry's own and ended before exit.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_App = std::make_unique<QApplication>(m_Argc, m_Argv);
    }
    void TearDown() override { m_App.reset(); }

private:
    int m_Argc = 1;
    char m_Name[24] = "annotations_fuzz_replay";
    char* m_Argv[2] = {m_Name, nullptr};
    std::unique_ptr<QApplication> m_App;
};
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

void Replay(const std::string& Text) {
    fuzz::FuzzAnnotations(reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
}

TEST(FuzzAnnotationsReplay, SeedsAndDamagedSeedsNeverCrash) {
    std::mt19937 random(4711);
    const char bytes[] = {'(', ')', '-', '0', '9', 'P', '\0', '\xff', '\n'};
    for (const std::string& seed : fuzz::MakeAnnotationSeeds()) {
        ASSERT_FALSE(seed.empty());
        Replay(seed);
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 40)
            Replay(seed.substr(0, cut));
        for (int round = 0; round < 200; ++round) {
            std::string damaged = seed;
            for (int i = 0, n = 1 + int(random() % 3); i < n; ++i)
                damaged[random() % damaged.size()] = bytes[random() % sizeof bytes];
            Replay(damaged);
        }
    }
}

TEST(FuzzAnnotationsReplay, CraftedStrings) {
    for (const char* text : {
             "(1)(1)(0)(0)(9)(9)(1)(0)(-4)abcd(0)(1)A(1)(0)(0)(0)(0)", // negative length
             "(2147483647)(9)(9)(9)",                                  // a huge count
             "(1)(2)(-2147483648)(-2147483648)(2147483647)(2147483647)(1)(0)(1)(0)(2147483647)",
             "(1)(5)(0)(0)(9)(9)(1)(0)(1)(1)(2147483647)(9)P3\n1 1\n255\n",
             "(1)(5)(0)(0)(9)(9)(1)(0)(1)(1)(-1)(9)P1\n1 1\n0\n",
             "(1)(5)(0)(0)(9)(9)(1)(0)(1)(1)(17)(17)P3\n99999 99999\n2\n",
         })
        Replay(text);
}

} // namespace

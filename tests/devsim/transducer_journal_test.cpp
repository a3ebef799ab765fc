// A journal of the simulated transducer: a ring of fixed capacity, newest
// first, with the information the device reports.
#include <gtest/gtest.h>

#include "devsim/transducer_journal.h"

using devsim::TransducerJournal;

namespace {

uint16_t word(const std::vector<uint8_t> &info, size_t at) {
    return static_cast<uint16_t>(info[at] | info[at + 1] << 8);
}

TEST(TransducerJournal, RingNewestFirstWrapsAndClears) {
    TransducerJournal journal(3, 4, TransducerJournal::WithPassword);
    for (uint8_t i = 1; i <= 6; ++i) journal.append({i, i, i, 0xEE}, 100.0 * i);  // one byte too many: cut
    EXPECT_EQ(journal.size(), 4u);
    EXPECT_TRUE(journal.wrapped());
    EXPECT_EQ(journal.at(0), (TransducerJournal::Record{6, 6, 6}));
    EXPECT_EQ(journal.at(3), (TransducerJournal::Record{3, 3, 3}));
    EXPECT_EQ(journal.at(4), (TransducerJournal::Record{0xFF, 0xFF, 0xFF}));  // erased
    EXPECT_EQ(journal.read(1, 2), (std::vector<uint8_t>{5, 5, 5, 4, 4, 4}));

    auto info = journal.information();
    ASSERT_EQ(info.size(), 15u);
    EXPECT_EQ(word(info, 0), 6 % 4);       // where the next record goes
    EXPECT_EQ(word(info, 2), 0x8000 | 4);  // wrapped, capacity 4
    EXPECT_EQ(info[4], 3);
    EXPECT_EQ(info[5], 0);   // 600 s after 2000-01-01
    EXPECT_EQ(info[9], 10);  // minute 10
    EXPECT_EQ(info[14], TransducerJournal::WithPassword);

    journal.clear(700, 1);
    info = journal.information();
    EXPECT_EQ(word(info, 0), 1);
    EXPECT_EQ(word(info, 2), 4);
    EXPECT_EQ(journal.at(0), (TransducerJournal::Record{6, 6, 6}));
}

}  // namespace

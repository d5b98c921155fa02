/*
 * Checks the ordered list of source and destination rows: how insert positions clamp, which edits
 * reach a row, and what a listener hears. The whole list is compared as one string from Shown, so
 * a wrong order, text or tick shows in a single comparison. The listener calls Shown too, which
 * ties each message to the state of the list at that moment.
 */
#include "settings/EntryRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Shown(const EntryRows& rows) {
    std::string s;
    for (const EntryRow& r : rows.All()) s += r.sourceDir + ">" + r.destDir + (r.ticked ? "+ " : "- ");
    return s;
}

}  // namespace

TEST(EntryRows, InsertClampsToTheEndsAndKeepsTheOrder) {
    EntryRows rows;
    // Insert returns the index the row really got: the list is empty, so 5 becomes 0.
    EXPECT_EQ(rows.Insert(5, EntryRow{"/b", "/2", false}), 0);
    EXPECT_EQ(rows.Insert(-3, EntryRow{"/a", "/1", true}), 0);
    EXPECT_EQ(rows.Insert(rows.Count(), EntryRow{"/d", "/4", false}), 2);
    EXPECT_EQ(rows.Insert(2, EntryRow{"/c", "/3", true}), 2);
    EXPECT_EQ(Shown(rows), "/a>/1+ /b>/2- /c>/3+ /d>/4- ");
    rows.Remove(1);
    rows.Remove(7);  // no such row
    rows.Remove(-1);
    EXPECT_EQ(Shown(rows), "/a>/1+ /c>/3+ /d>/4- ");
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
}

TEST(EntryRows, ColumnsAndTicksChangeOnlyTheirRowAndRowsPastTheEndsReadEmpty) {
    EntryRows rows;
    rows.Insert(0, EntryRow{"/a", "/1", false});
    rows.Insert(1, EntryRow{"/b", "/2", false});
    rows.SetText(1, 0, "/B");
    rows.SetText(1, 1, "/two");
    rows.SetText(1, 2, "/none");  // a column the list does not have
    rows.SetText(2, 0, "/past");
    rows.SetTick(0, true);
    rows.SetTick(-1, true);
    EXPECT_EQ(Shown(rows), "/a>/1+ /B>/two- ");
    // With two rows the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int row : {-1, 2, 10000}) {
        EXPECT_FALSE(rows.Has(row)) << row;
        EXPECT_EQ(rows.At(row).sourceDir, "") << row;
        EXPECT_EQ(rows.At(row).destDir, "") << row;
        EXPECT_FALSE(rows.At(row).ticked) << row;
    }
}

// The list widget shows the rows through what they tell: every change, once, after
// it is made, and nothing for a value set to what it is.
TEST(EntryRows, TellsEachChangeOnceAfterItIsMade) {
    EntryRows rows;
    std::vector<std::string> told;
    // The enum value indexes names, so the order of the names must follow the order of Change.
    rows.SetListener([&](EntryRows::Change change, int row) {
        const char* names[] = {"inserted", "changed", "removed", "cleared"};
        told.push_back(std::string(names[static_cast<int>(change)]) + " " + std::to_string(row) + " " + Shown(rows));
    });
    rows.Insert(9, EntryRow{"/a", "/1", false});
    rows.Insert(0, EntryRow{"/b", "/2", true});
    rows.SetText(1, 1, "/one");
    rows.SetText(1, 1, "/one");   // the same text
    rows.SetText(1, 2, "/none");  // no such column
    rows.SetTick(0, true);        // the same tick
    rows.SetTick(1, true);
    rows.SetTick(5, true);  // no such row
    rows.Remove(5);
    rows.Remove(0);
    rows.Clear();
    // Eleven calls leave six messages, as five of them change nothing. Clear concerns no single
    // row and reports -1.
    EXPECT_EQ(told, (std::vector<std::string>{
                        "inserted 0 /a>/1- ",
                        "inserted 0 /b>/2+ /a>/1- ",
                        "changed 1 /b>/2+ /a>/one- ",
                        "changed 1 /b>/2+ /a>/one+ ",
                        "removed 0 /a>/one+ ",
                        "cleared -1 ",
                    }));

    rows.SetListener({});
    rows.Insert(0, EntryRow{"/c", "/3", false});
    EXPECT_EQ(told.size(), 6u) << "no listener, nothing told";
}

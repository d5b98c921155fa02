#include "settings/EntryRows.h"

#include <gtest/gtest.h>

namespace {

std::string Shown(const EntryRows& rows) {
    std::string s;
    for (const EntryRow& r : rows.All()) s += r.sourceDir + ">" + r.destDir + (r.ticked ? "+ " : "- ");
    return s;
}

}  // namespace

TEST(EntryRows, InsertClampsToTheEndsAndKeepsTheOrder) {
    EntryRows rows;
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
    for (int row : {-1, 2, 10000}) {
        EXPECT_FALSE(rows.Has(row)) << row;
        EXPECT_EQ(rows.At(row).sourceDir, "") << row;
        EXPECT_EQ(rows.At(row).destDir, "") << row;
        EXPECT_FALSE(rows.At(row).ticked) << row;
    }
}

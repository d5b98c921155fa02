// The list's items show the rows and nothing else: after the commands change the
// rows, each item holds its row's two texts and tick, and a tick given on an item
// reaches its row.

#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"

using fw::ModalSeam;
using uitest::Section;
using uitest::WriteFile;

namespace {

class EntryListItemsTest : public uitest::UiTest {
protected:
    // Each item against its row, as "source>dest+" (ticked) or "source>dest-".
    void ExpectItemsShowTheRows() const {
        const EntryRows& rows = View()->Rows();
        ASSERT_EQ(View()->topLevelItemCount(), rows.Count());
        for (int row = 0; row < rows.Count(); ++row) {
            const QTreeWidgetItem* item = View()->topLevelItem(row);
            const EntryRow& r = rows.At(row);
            EXPECT_EQ(item->text(0).toStdString() + ">" + item->text(1).toStdString() +
                          (item->checkState(0) == Qt::Checked ? "+" : "-"),
                      r.sourceDir + ">" + r.destDir + (r.ticked ? "+" : "-"))
                << "row " << row;
        }
    }
};

TEST_F(EntryListItemsTest, ItemsFollowTheRowsThroughEveryCommand) {
    Start();
    AddEntry("/a", "/1", 1);
    AddEntry("/b", "/2");
    AddEntry("/c", "/3", 1);
    ExpectItemsShowTheRows();

    // A tick on the item, as a click gives it: the row and the entry take it.
    View()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(View()->Rows().At(1).ticked);
    EXPECT_EQ(Doc()->FindEntry("/b/2")->Checked, 1);

    View()->SetItemSelectedFocused(0);
    View()->DoCommand(ID_ENTRY_DOWN);
    View()->DoCommand(ID_ENTRY_DOWN);
    View()->SetCheck(0, 0);
    ExpectItemsShowTheRows();
    EXPECT_EQ(View()->Rows().At(2).sourceDir, "/a");

    ModalSeam::PushResult(IDOK);  // may the selected item be deleted?
    View()->DoCommand(ID_ENTRY_DELETE);
    ExpectItemsShowTheRows();
    EXPECT_EQ(View()->topLevelItemCount(), 2);

    const std::string file = Path("two.Brennick");
    WriteFile(file, Section(1, "/x", "/9", 1) + Section(2, "/y", "/8", 0));
    View()->listModified = 0;
    ModalSeam::PushPath(IDOK, file);
    View()->DoCommand(ID_SETTINGS_OPEN);
    ExpectItemsShowTheRows();
    EXPECT_EQ(View()->Rows().At(0).sourceDir, "/x");
}

}  // namespace

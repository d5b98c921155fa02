// Qt's own windows (the file dialogs, the folder browser) speak Japanese whatever the
// user's locale, for as long as the application object lives.

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>

#include "app/CBrennickApp.h"
#include "tests/ui/UiTestSupport.h"

namespace {

class TranslationTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override {
        QLocale::setDefault(saved_);
        uitest::UiTest::TearDown();
    }

    static QString FileNameLabel() { return QCoreApplication::translate("QFileDialog", "File &name:"); }

    // The texts of the labels a save dialog built now shows.
    static QStringList SaveDialogLabels() {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QStringList texts;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
        return texts;
    }

private:
    QLocale saved_;
};

TEST_F(TranslationTest, StartUpLoadsQtsJapaneseTextsInAnEnglishLocale) {
    ASSERT_EQ(FileNameLabel(), QStringLiteral("File &name:"));
    {
        CBrennickApp app(iniPath);
        ASSERT_EQ(app.InitInstance({QStringLiteral("brennick")}), 1);
        EXPECT_EQ(FileNameLabel(), QStringLiteral("ファイル名(&N):"));
        EXPECT_TRUE(SaveDialogLabels().contains(QStringLiteral("ファイル名(&N):"))) << SaveDialogLabels().join(' ').toStdString();
        EXPECT_TRUE(app.LoadQtTranslation());  // once is enough; a second call adds nothing
    }
    // Gone with the application object: nothing is left installed behind it.
    EXPECT_EQ(FileNameLabel(), QStringLiteral("File &name:"));
}

}  // namespace

// The program with the toolkit's translations loaded, as start-up loads
// them for a user whose desktop speaks German: the docked panel's frame
// speaks German (its system menu with mnemonics and shortcut text, its
// caption buttons' accessible names), so do the toolkit's own context menus,
// and everything the program and its forms define stays as written.
#include "program_fixture.h"

#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/platform/ControlPeer.h"
#include "gui/internal/platform/ToolkitTranslations.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>
#include <QTranslator>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The menu's items as shown, separators as "-", each with its shortcut's
// text after a tab when it has one.
std::vector<std::string> MenuItems(QMenu* menu)
{
    std::vector<std::string> items;
    for (QAction* a : menu->actions()) {
        std::string item = a->isSeparator() ? "-" : a->text().toStdString();
        if (!a->shortcut().isEmpty())
            item += "\t" + a->shortcut().toString(QKeySequence::NativeText).toStdString();
        items.push_back(item);
    }
    return items;
}

// The accessible names of the docked frame's title-bar buttons, in order.
std::vector<std::string> TitleBarNames(FormFrame* frame)
{
    std::vector<std::string> names;
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(frame);
    QAccessibleInterface* bar = panel ? panel->child(0) : nullptr;
    if (!bar || bar->role() != QAccessible::TitleBar) {
        ADD_FAILURE() << "the docked frame has no title bar";
        return names;
    }
    for (int i = 0; i < bar->childCount(); ++i)
        names.push_back(bar->child(i)->text(QAccessible::Name).toStdString());
    return names;
}

// The tool tip the frame shows for a rest of the pointer on `part`.
std::string ToolTipOver(FormFrame* frame, FormFrame::Part part)
{
    const QPoint at = frame->partRect(part).center();
    QHelpEvent rest(QEvent::ToolTip, at, frame->mapToGlobal(at));
    QCoreApplication::sendEvent(frame, &rest);
    const std::string shown = QToolTip::isVisible() ? QToolTip::text().toStdString() : "";
    // Hidden after a short delay: the next rest starts from no tip.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
    return shown;
}

const std::vector<std::string> kEnglishMenu = {"&Restore",  "&Move", "&Size",          "Mi&nimize",
                                               "Ma&ximize", "-",     "&Close\tCtrl+F4"};
const std::vector<std::string> kGermanMenu = {
    "Wieder&herstellen", "Ver&schieben", "&Größe", "M&inimieren", "Ma&ximieren", "-", "Schl&ießen\tStrg+F4"};

// A catalogue of the toolkit's, installed while it lives.
class InstalledTranslation {
public:
    explicit InstalledTranslation(const char* language)
    {
        file_ = ToolkitTranslations::Load(translator_, {QString::fromLatin1(language)},
                                          ToolkitTranslations::Directory());
        if (!file_.isEmpty())
            QCoreApplication::installTranslator(&translator_);
    }
    ~InstalledTranslation() { QCoreApplication::removeTranslator(&translator_); }
    InstalledTranslation(const InstalledTranslation&) = delete;
    InstalledTranslation& operator=(const InstalledTranslation&) = delete;

    bool Loaded() const { return !file_.isEmpty(); }
    std::string File() const { return file_.toStdString(); }

private:
    QTranslator translator_;
    QString file_;
};

const char* kInstall = "the toolkit's translations are missing: run scripts/install-deps.sh";

// The panel docked by its own Dock button, with `language` installed before
// the forms are made, as start-up installs it.
class TranslatedProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ClickAsUser(Form2->Button1);
        frame_ = qobject_cast<FormFrame*>(WidgetOf(Form2));
        ASSERT_NE(frame_, nullptr);
        ASSERT_EQ(Form2->Parent(), Form1);
    }

    FormFrame* frame_ = nullptr;
};

class GermanProgramTest : public TranslatedProgramTest {
protected:
    void SetUp() override
    {
        german_.emplace("de_DE");
        ASSERT_TRUE(german_->Loaded()) << kInstall;
        TranslatedProgramTest::SetUp();
    }
    void TearDown() override
    {
        TranslatedProgramTest::TearDown();
        german_.reset();
    }

    std::optional<InstalledTranslation> german_;
};

TEST_F(GermanProgramTest, DockedFrameSpeaksGerman)
{
    EXPECT_EQ(MenuItems(frame_->systemMenu()), kGermanMenu);
    EXPECT_EQ(TitleBarNames(frame_), (std::vector<std::string>{"Menü", "Minimieren", "Maximieren", "Schließen"}));
    EXPECT_EQ(ToolTipOver(frame_, FormFrame::Part::Close), "Schließen");
    frame_->showMaximizedInParent();
    EXPECT_EQ(TitleBarNames(frame_),
              (std::vector<std::string>{"Menü", "Minimieren", "Wiederherstellen", "Schließen"}));
}

// The log's and the tree editor's context menus are the toolkit's own.
TEST_F(GermanProgramTest, ToolkitContextMenusSpeakGerman)
{
    // The menus come to the caller to own.
    const auto items = [](QMenu* menu) {
        const std::unique_ptr<QMenu> owned(menu);
        std::vector<std::string> texts;
        for (QAction* a : owned->actions())
            if (!a->isSeparator())
                texts.push_back(a->text().section(QLatin1Char('\t'), 0, 0).toStdString());
        return texts;
    };
    const std::vector<std::string> german = {"&Rückgängig", "Wieder&herstellen", "&Ausschneiden",  "&Kopieren",
                                             "Einf&ügen",   "Löschen",           "Alles auswählen"};
    auto* log = qobject_cast<QTextEdit*>(WidgetOf(Form2->Memo1));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(items(log->createStandardContextMenu()), german);

    auto* tree = qobject_cast<QTreeWidget*>(WidgetOf(Form2->TreeView1));
    ASSERT_NE(tree, nullptr);
    tree->editItem(tree->topLevelItem(0));
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "no editor for the node's text";
    EXPECT_EQ(items(editor->createStandardContextMenu()), german);
}

// What the program and its forms define is theirs, in every language.
TEST_F(GermanProgramTest, ProgramTextsStayAsWritten)
{
    EXPECT_EQ(Form1->Caption(), "Form1");
    EXPECT_EQ(Form2->Caption(), "Form2");
    for (const TButton* button : {Form2->Button1, Form2->Button2}) {
        auto* shown = qobject_cast<QAbstractButton*>(WidgetOf(button));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text().toStdString(), button == Form2->Button1 ? "Dock" : "Float");
    }
    EXPECT_EQ(TreeShape(Form2->TreeView1), "First node, Second node [Third node]");
    const std::vector<std::string> log = LogLines(Form2->Memo1);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "Memo1");
    EXPECT_EQ(log[1], "Dock");
    const char* nodes[] = {"First node", "Second node", "Third node"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(log[2 + i].substr(0, log[2 + i].find('\t')), std::string(nodes[i]) + "'s Address : ");
}

// A frame made before the language changes follows it, and goes back.
TEST_F(TranslatedProgramTest, FrameFollowsALanguageChange)
{
    EXPECT_EQ(MenuItems(frame_->systemMenu()), kEnglishMenu);
    {
        const InstalledTranslation german("de_DE");
        ASSERT_TRUE(german.Loaded()) << kInstall;
        ProcessEvents();
        EXPECT_EQ(MenuItems(frame_->systemMenu()), kGermanMenu);
        EXPECT_EQ(TitleBarNames(frame_),
                  (std::vector<std::string>{"Menü", "Minimieren", "Maximieren", "Schließen"}));
    }
    ProcessEvents();
    EXPECT_EQ(MenuItems(frame_->systemMenu()), kEnglishMenu);
    EXPECT_EQ(TitleBarNames(frame_), (std::vector<std::string>{"System menu", "Minimize", "Maximize", "Close"}));
    EXPECT_EQ(ToolTipOver(frame_, FormFrame::Part::Minimize), "Minimize");
    EXPECT_EQ(ToolTipOver(frame_, FormFrame::Part::SystemMenu), "");
}

// Start-up's own entry: the environment picks the catalogue; a language the
// toolkit carries no catalogue for leaves the frame English.
TEST_F(TranslatedProgramTest, StartUpFollowsTheEnvironment)
{
    struct Case {
        const char* lang;
        const char* close;
    };
    const Case cases[] = {{"fr_FR.UTF-8", "&Fermer"}, {"sw_KE.UTF-8", "&Close"}, {"C.UTF-8", "&Close"}};
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved[4];
    for (int i = 0; i < 4; ++i)
        if (const char* value = std::getenv(names[i]))
            saved[i] = value;
    for (const Case& c : cases) {
        unsetenv("LANGUAGE");
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        ToolkitTranslations::Install();
        ProcessEvents();
        const std::vector<std::string> items = MenuItems(frame_->systemMenu());
        EXPECT_EQ(items.back().substr(0, items.back().find('\t')), c.close) << c.lang;
        // Installed translators belong to the application; this one goes now.
        const auto installed =
            QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
        EXPECT_EQ(installed.size(), std::string(c.close) == "&Close" ? 0 : 1) << c.lang;
        qDeleteAll(installed);
        ProcessEvents();
    }
    for (int i = 0; i < 4; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
    EXPECT_EQ(MenuItems(frame_->systemMenu()), kEnglishMenu);
}

}  // namespace

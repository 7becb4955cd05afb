// The New Search window's Save leaves the template alone: the template's name is refused, and
// a template changed by hand is not copied into the new search.
#include "tests/support/TemplateChanges.h"
#include "tests/windows/DefineFixture.h"

#include <ostream>

using namespace spindrel;

namespace {

class TemplateGuardWindow : public test::NewSearchFixture {
protected:
    // Clears the messages last, so a test counts only what save() shows. The name is a parameter
    // because it decides whether the save is refused.
    void fillIn(const QString& name) {
        setName(name);
        addURL(QStringLiteral("evil.example"));
        addKeyword(QStringLiteral("junk"), QStringLiteral("9"));
        toolkit().clearMessages();
    }
    QString templateFile() const { return folder.file(QStringLiteral("template.mdb")); }
};

// The friend PrintTo is found by GoogleTest through the argument's type, so a failure prints the
// spelling and not raw bytes.
struct RefusedTemplateName {
    const char* typed;
    friend void PrintTo(const RefusedTemplateName& c, std::ostream* out) { *out << c.typed; }
};

// Runs once per spelling; all three must be refused, so letter case makes no difference to the
// check.
class TemplateNameInWindow : public TemplateGuardWindow,
                             public ::testing::WithParamInterface<RefusedTemplateName> {};

TEST_P(TemplateNameInWindow, IsRefusedAndTheTemplateStaysAsItWas) {
    const QByteArray before = test::bytesOf(templateFile());
    const QString typed = QString::fromLatin1(GetParam().typed);
    fillIn(typed);
    save();
    ASSERT_EQ(toolkit().messages().size(), 1u);
    // The message repeats the name as typed, so TEMPLATE is quoted in capitals.
    EXPECT_EQ(toolkit().messages()[0].text,
              QStringLiteral("Save search: a search cannot be named \"%1\", the name of the "
                             "template every new search is copied from")
                  .arg(typed));
    // The window stays open with no saved search, so the user can pick another name.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->savedSearch().isEmpty());
    EXPECT_EQ(test::bytesOf(templateFile()), before);
    // The template must be the folder's only file, which also rules out a half-made copy.
    EXPECT_EQ(test::filesIn(folder.path()), QStringList{QStringLiteral("template.mdb")});
}

INSTANTIATE_TEST_SUITE_P(Spellings, TemplateNameInWindow,
                         ::testing::Values(RefusedTemplateName{"template"},
                                           RefusedTemplateName{"TEMPLATE"},
                                           RefusedTemplateName{"Template"}),
                         [](const ::testing::TestParamInfo<RefusedTemplateName>& info) {
                             // GoogleTest builds test names from this, so the strings must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.typed);
                         });

TEST_F(TemplateGuardWindow, NamesThatOnlyBeginWithTemplateAreSearches) {
    // One letter more than the reserved name: the refusal compares the whole name, not its
    // beginning.
    fillIn(QStringLiteral("templates"));
    save();
    EXPECT_TRUE(toolkit().messages().empty());
    EXPECT_EQ(window->savedSearch(), folder.file(QStringLiteral("templates.mdb")));
}

class ChangedTemplateInWindow : public TemplateGuardWindow,
                                public ::testing::WithParamInterface<test::TemplateChangeCase> {};

TEST_P(ChangedTemplateInWindow, MakesNoSearchAndSaysHowToMendIt) {
    test::changeTemplate(templateFile(), GetParam().sql);
    // An ordinary name, so only the changed template can cause the refusal.
    fillIn(QStringLiteral("cats"));
    save();
    ASSERT_EQ(toolkit().messages().size(), 1u);
    // Both values go into one arg() call, so a percent sign in the path cannot be taken for a
    // place marker.
    EXPECT_EQ(toolkit().messages()[0].text,
              QStringLiteral("Save search: the template %1 was changed (%2), and every new search "
                             "would inherit that; nothing was made. Make it again by building "
                             "the program, or reinstall Spindrel.")
                  .arg(templateFile(), QString::fromLatin1(GetParam().reason)));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->savedSearch().isEmpty());
    // Checks the message's claim that nothing was made.
    EXPECT_EQ(test::filesIn(folder.path()), QStringList{QStringLiteral("template.mdb")});
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedTemplateInWindow,
                         ::testing::ValuesIn(test::TemplateChanges),
                         [](const ::testing::TestParamInfo<test::TemplateChangeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

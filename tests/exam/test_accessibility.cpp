// A screen reader finds a name for every control of the main window and the range settings
// window that can take the keyboard focus.

#include "mainwindowfixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using testsupport::Form1Test;

namespace {

QStringList unnamedFocusableControls(QWidget* window)
{
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(window))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
    }
    return unnamed;
}

} // namespace

class AccessibilityTest : public Form1Test {};

TEST_F(AccessibilityTest, EveryFocusableControlHasAName)
{
    open(core::OperatingMode::Administration);
    form1->show();
    form2->show();
    EXPECT_EQ(unnamedFocusableControls(form1.get()), QStringList());
    EXPECT_EQ(unnamedFocusableControls(form2.get()), QStringList());
    // The vehicle class box is editable: the focus sits in its text field.
    EXPECT_EQ(form1->vehicleClassBox()->lineEdit()->accessibleName(), QStringLiteral("车型"));
}

TEST_F(AccessibilityTest, PopUpMenusOpenFromTheKeyboard)
{
    open(core::OperatingMode::Administration);
    form1->show();
    form2->show();
    QMenu* questions = form2->findChild<QMenu*>(QStringLiteral("mnu_popup"));
    ASSERT_NE(questions, nullptr);
    form2->dctk()->setFocus();
    QTest::keyClick(form2->dctk(), Qt::Key_Menu);
    EXPECT_TRUE(questions->isVisible());
    questions->hide();

    button(QStringLiteral("Command3"))->click(); // the records view
    QMenu* records = form1->recordsPopup();
    form1->recordsTable()->setFocus();
    QTest::keyClick(form1->recordsTable(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(records->isVisible());
    records->hide();
}

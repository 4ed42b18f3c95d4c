/*
 * Checks, row by row, the role name AtspiRoles::productRole gives for an AT-SPI role together with
 * a bit set of AT-SPI states. The data function lists the role, the states and the expected name,
 * and roles() fetches each row and compares.
 */
#include "platform/Accessibility.h"
#include "platform/linux/AtspiRoles.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <atspi/atspi-constants.h>

using namespace tevu;

// The product's role names for AT-SPI's roles.
class AtspiRolesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roles_data();
    void roles();
};

void AtspiRolesTest::roles_data()
{
    QTest::addColumn<uint>("role");
    QTest::addColumn<quint64>("states");
    QTest::addColumn<QString>("expected");
    // Each AT-SPI state is a bit position in the 64-bit set, so the multi-line state becomes one
    // shifted bit. Rows with no states pass zero.
    const quint64 multiLine = quint64(1) << ATSPI_STATE_MULTI_LINE;
    QTest::newRow("a web document") << uint(ATSPI_ROLE_DOCUMENT_WEB) << quint64(0) << AXRole::webArea;
    QTest::newRow("an entry") << uint(ATSPI_ROLE_ENTRY) << quint64(0) << AXRole::textField;
    QTest::newRow("a password field") << uint(ATSPI_ROLE_PASSWORD_TEXT) << quint64(0) << AXRole::textField;
    QTest::newRow("a one-line text (Qt's line edit)") << uint(ATSPI_ROLE_TEXT) << quint64(0) << AXRole::textField;
    // The same text role turns from a text field into a text area only when the multi-line bit is
    // set.
    QTest::newRow("a multi-line text") << uint(ATSPI_ROLE_TEXT) << multiLine << AXRole::textArea;
    QTest::newRow("a terminal") << uint(ATSPI_ROLE_TERMINAL) << quint64(0) << AXRole::textArea;
    QTest::newRow("a label") << uint(ATSPI_ROLE_LABEL) << quint64(0) << AXRole::staticText;
    QTest::newRow("a combo box") << uint(ATSPI_ROLE_COMBO_BOX) << quint64(0) << AXRole::comboBox;
    QTest::newRow("a push button") << uint(ATSPI_ROLE_PUSH_BUTTON) << quint64(0) << AXRole::button;
    // A role the mapping does not name falls back to the unknown role.
    QTest::newRow("anything else") << uint(ATSPI_ROLE_CALENDAR) << quint64(0) << AXRole::unknown;
}

void AtspiRolesTest::roles()
{
    QFETCH(uint, role);
    QFETCH(quint64, states);
    QFETCH(QString, expected);
    QCOMPARE(AtspiRoles::productRole(role, states), expected);
}

TEVU_TEST(AtspiRolesTest)
#include "AtspiRolesTest.moc"

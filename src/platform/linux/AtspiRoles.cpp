/*
 * Translates AT-SPI roles and state masks into the product's AX role names and answers small
 * yes-or-no questions about them. Several AT-SPI roles collapse onto one AX name, and any role not
 * listed becomes AXRole::unknown. The state mask uses bit n for state n, and hasState is the only
 * code here that reads it.
 */
#include "AtspiRoles.h"

#include "platform/Accessibility.h"

#include <atspi/atspi-constants.h>

namespace tevu::AtspiRoles {

// Only states 0 to 63 are tested, because a shift of a 64-bit value by a negative amount or by 64
// or more is undefined; any other number gives false. For example, state 3 tests the mask bit 0x8.
bool hasState(quint64 states, int state)
{
    return state >= 0 && state < 64 && (states & (quint64(1) << state));
}

bool isPassword(quint32 role)
{
    return role == ATSPI_ROLE_PASSWORD_TEXT;
}

bool isTerminal(quint32 role)
{
    return role == ATSPI_ROLE_TERMINAL;
}

// The states matter only for ATSPI_ROLE_TEXT; every other role maps by its role alone, so a wrong
// mask can change nothing but that one case.
QString productRole(quint32 role, quint64 states)
{
    switch (role) {
    case ATSPI_ROLE_DOCUMENT_WEB:
        return AXRole::webArea;
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
        return AXRole::textField;
    case ATSPI_ROLE_TEXT:
        // One role for both kinds of text input: the states tell a text view from a one-line field (Qt
        // marks only the former).
        return hasState(states, ATSPI_STATE_MULTI_LINE) ? AXRole::textArea : AXRole::textField;
    // Terminals and document-like roles are always text areas, whatever their states, unlike the
    // plain text role above.
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    case ATSPI_ROLE_EDITBAR:
        return AXRole::textArea;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_CAPTION:
        return AXRole::staticText;
    case ATSPI_ROLE_COMBO_BOX:
        return AXRole::comboBox;
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return AXRole::button;
    case ATSPI_ROLE_CHECK_BOX:
        return QStringLiteral("AXCheckBox");
    case ATSPI_ROLE_RADIO_BUTTON:
        return QStringLiteral("AXRadioButton");
    case ATSPI_ROLE_LINK:
        return QStringLiteral("AXLink");
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
        return QStringLiteral("AXImage");
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
        return QStringLiteral("AXList");
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
        return QStringLiteral("AXTable");
    case ATSPI_ROLE_TREE:
        return QStringLiteral("AXOutline");
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
        return QStringLiteral("AXMenuItem");
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
        return QStringLiteral("AXMenu");
    case ATSPI_ROLE_MENU_BAR:
        return QStringLiteral("AXMenuBar");
    case ATSPI_ROLE_SLIDER:
        return QStringLiteral("AXSlider");
    case ATSPI_ROLE_SCROLL_PANE:
        return QStringLiteral("AXScrollArea");
    case ATSPI_ROLE_TOOL_BAR:
        return QStringLiteral("AXToolbar");
    // A page tab is reported with the same name as a radio button, so callers can't tell the two
    // apart by role.
    case ATSPI_ROLE_PAGE_TAB:
        return QStringLiteral("AXRadioButton");
    case ATSPI_ROLE_PAGE_TAB_LIST:
        return QStringLiteral("AXTabGroup");
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return QStringLiteral("AXWindow");
    case ATSPI_ROLE_APPLICATION:
        return QStringLiteral("AXApplication");
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_FORM:
        return QStringLiteral("AXGroup");
    default:
        return AXRole::unknown;
    }
}

}  // namespace tevu::AtspiRoles

#pragma once

namespace tevu::appdelegate {

// The application delegate's operations that the voice interface calls. The delegate (the hub) is not
// built yet: each call says so and does nothing else.

// Starts hands-free (continuous) recording: the hover hint's click.
void startStandbyMode();
// Ends hands-free recording and transcribes it: the pill's Stop.
void stopStandbyMode();
// Abandons hands-free recording: the pill's Cancel.
void cancelStandbyMode();
// Shows the settings window on a tab (0 Home, 1 Spotlight, 2 Voice, 3 Shortcuts, 4 Notifications, 5 Account).
void openSettingsWithTab(int tab);

}  // namespace tevu::appdelegate

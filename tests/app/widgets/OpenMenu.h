// Chooses in the popup menu that is open, through its own key handling, as a
// user would with the arrow and return keys.
#pragma once

// Selects the last item of the open menu and triggers it; the choice reaches
// the menu's callback on the next message pump. False when no menu is open.
bool chooseLastItemOfOpenMenu();

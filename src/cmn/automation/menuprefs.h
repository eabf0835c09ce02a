// The in-game settings pages store the user's preferences through the same
// mapping as the front end's settings object (the page values to the
// settings record, and its page events); the match installs it for the
// menus below.
#pragma once

class GmenuPreferences;

GmenuPreferences& AUTOMATION_MenuPreferences();

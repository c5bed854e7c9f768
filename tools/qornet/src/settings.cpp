/*
 * Works out the home folder first, then loads the settings.
 */
#include "commands.h"
#include "shell/home.h"
#include "shell/settings.h"

void loadProgramSettings() {
  computeHomeDirectory();
  loadSettings();
}

// How the application presents itself: its title and its error box text.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace murla {

// The application's title from the executable's path: the file name without
// its folder, cut at its first full stop, every character after the first in
// lower case ("C:\\x\\MurlaWin.exe" gives "Murlawin"). UTF-8 in and out.
std::string ApplicationTitle(std::string_view executablePath);

// The text of the default error box: the message, with a full stop added
// when its last character's code is above that of ".". UTF-8 in and out.
std::string ErrorBoxText(std::string_view message);

// Runs `work`; whatever it throws is handed to `report` as the message the
// default error box shows, and the program carries on.
template <class Work, class Report>
void RunGuarded(Work&& work, Report&& report) {
  try {
    work();
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("Unknown error");
  }
}

}  // namespace murla

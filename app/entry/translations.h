#pragma once

class QCoreApplication;

// Qt's own words (context menus, standard buttons and dialogs) in Simplified
// Chinese: loads Qt's zh_CN catalogue from Qt's translations folder, or from
// beside the program where a Windows installation keeps it. False when none
// was found; Qt then speaks English.
bool installQtTranslations(QCoreApplication &application);

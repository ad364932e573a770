#pragma once

class AppState;
class Shooter;

// Copy and export: the answer's buttons, its export menu, the header's "导出全部"
// menu, and the first page of an exported PDF as the PDF reader draws it.
void shareShots(Shooter &shooter, AppState &appState);

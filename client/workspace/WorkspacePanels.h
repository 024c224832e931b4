#pragma once
// The workspace's part of the main window: the image lists, the outline's images and selection
// handler, and the controls of the project, category and document panels.

class TVellumark;

// Called once while the main window is built, after its frame exists.
void buildWorkspace(TVellumark& m);

// Shows the project panel in place of the category and document panels, with the document items of
// the menus disabled; fills it from the database unless the caller just did.
void showProjectPanel(TVellumark& m, bool fill);

#pragma once
// The workspace's part of the main window: the image lists, the outline's images and selection
// handler, and the controls of the project, category and document panels.

class TVellumark;

// Called once while the main window is built, after its frame exists.
void buildWorkspace(TVellumark& m);

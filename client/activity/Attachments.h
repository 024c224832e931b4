#pragma once
// The Attachments tab of the document panel, built once with the main window.

class TVellumark;

// The list's columns, its double click, and reading the list when the tab is shown.
void buildAttachmentsTab(TVellumark& m);

#pragma once
// The project report's hidden viewer, built once with the main window.

class TVellumark;

// RichEdit2 on its own sheet RVS2, never shown.
void buildReportViewer(TVellumark& m);

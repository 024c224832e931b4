// Handlers of the main window whose subsystems are not built yet. Each moves to its subsystem's
// folder when that subsystem is built.
#include "app/TVellumark.h"

// Reports
void TVellumark::StructuredProjectDocument1Click() {}

// Attachments menu
void TVellumark::AddReference1Click() {}
void TVellumark::AddFile1Click() {}
void TVellumark::AddText1Click() {}
void TVellumark::Rename1Click() {}
void TVellumark::Delete2Click() {}

// Called when the outline's selection changes or a project is opened
void TVellumark::AttachmentsShow() {}
void TVellumark::But_Disc_RefreshClick() {}
void TVellumark::LoadUnreadMessages() {}
void TVellumark::ClearDiscussionReadout() {}

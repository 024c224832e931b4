// Handlers of the main window whose subsystems are not built yet. Each moves to its subsystem's
// folder when that subsystem is built.
#include "app/TVellumark.h"

// Projects: creation and templates
void TVellumark::Blank1Click() {}
void TVellumark::BusPlanClick() {}
void TVellumark::Concept1Click() {}
void TVellumark::MarketingPlan1Click() {}
void TVellumark::SoftwareDevelopment2Click() {}

// Documents: storage, printing and export
void TVellumark::Save1Click() {}
void TVellumark::SaveAs1Click() {}
void TVellumark::PrintSetup1Click() {}
void TVellumark::Print1Click() {}
void TVellumark::btnSaveClick() {}
void TVellumark::btnSaveAsClick() {}

// Reports
void TVellumark::StructuredProjectDocument1Click() {}

// Administration
void TVellumark::CreateUser1Click() {}
void TVellumark::DeleteProject1Click() {}
void TVellumark::Options1Click() {}
void TVellumark::About1Click() {}

// Outline menu
void TVellumark::NewReq1Click() {}
void TVellumark::NewSubRequirement1Click() {}
void TVellumark::Delete1Click() {}
void TVellumark::AddCatagory1Click() {}
void TVellumark::DeleteCatagory1Click() {}
void TVellumark::PopupMenu1Popup() {}

// Attachments menu
void TVellumark::AddReference1Click() {}
void TVellumark::AddFile1Click() {}
void TVellumark::AddText1Click() {}
void TVellumark::Rename1Click() {}
void TVellumark::Delete2Click() {}

// Editor menu
void TVellumark::Bold1Click() {}
void TVellumark::Italic1Click() {}
void TVellumark::Underline1Click() {}

// Called when the outline's selection changes or a project is opened
void TVellumark::SaveDocument() {}
void TVellumark::LoadDocument(OutlineNode*) {}
void TVellumark::SaveCatagoryInfo() {}
void TVellumark::SaveProjectInfo() {}
void TVellumark::Tab_membersShow() {}
void TVellumark::AttachmentsShow() {}
void TVellumark::But_Disc_RefreshClick() {}
void TVellumark::LoadUnreadMessages() {}

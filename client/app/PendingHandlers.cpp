// Handlers of the main window whose subsystems are not built yet. Each moves to its subsystem's
// folder when that subsystem is built.
#include "app/TVellumark.h"

// Projects: creation and templates
void TVellumark::Blank1Click() {}
void TVellumark::BusPlanClick() {}
void TVellumark::Concept1Click() {}
void TVellumark::MarketingPlan1Click() {}
void TVellumark::SoftwareDevelopment2Click() {}

// Administration
void TVellumark::CreateUser1Click() {}
void TVellumark::DeleteProject1Click() {}
void TVellumark::Options1Click() {}
void TVellumark::About1Click() {}

// Outline menu
void TVellumark::AddCatagory1Click() {}
void TVellumark::DeleteCatagory1Click() {}

// Called when the outline's selection changes or a project is opened
void TVellumark::SaveCatagoryInfo() {}
void TVellumark::SaveProjectInfo() {}
void TVellumark::Tab_membersShow() {}

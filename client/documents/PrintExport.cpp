// Printing the document in the editor, and exporting it as RTF.
#include "app/TVellumark.h"

void TVellumark::connectPrintExport() {}
void TVellumark::Print1Click() {}
void TVellumark::PrintSetup1Click() {}
void TVellumark::SaveAs1Click() {}
void TVellumark::btnSaveAsClick() {}
void TVellumark::PreparePrint() {}

bool TVellumark::ExportDocumentAs()
{
    return false;
}

// The formatting toolbar, the editor's context menu and keys: style conversions of the selection.
#include "app/TVellumark.h"

void TVellumark::connectFormatting() {}

int TVellumark::RichEdit1StyleConversion(int style, int)
{
    return style;
}

int TVellumark::RichEdit1ParaStyleConversion(int style, int)
{
    return style;
}

void TVellumark::RichEdit1CurTextStyleChanged() {}
void TVellumark::RichEdit1CurParaStyleChanged() {}

bool TVellumark::RichEdit1KeyDown(QKeyEvent*)
{
    return false;
}

void TVellumark::Bold1Click() {}
void TVellumark::Italic1Click() {}
void TVellumark::Underline1Click() {}

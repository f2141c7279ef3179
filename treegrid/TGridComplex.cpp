/*
 * Wraps a TGridExt and its GridView in one borderless widget. The view is sized for two-line rows
 * and shows any failure it reports as an error dialog. SetSkinData passes the skin's colours and
 * font to the delegate and header and repaints.
 */
#include "treegrid/TGridComplex.h"

#include "core/widgets/SkinMessageDlg.h"
#include "platform/Skin.h"
#include "treegrid/GridDelegate.h"
#include "treegrid/GridHeader.h"
#include "treegrid/GridView.h"
#include "treegrid/TGridExt.h"

#include <QVBoxLayout>

namespace kt {
namespace {

// Data rows hold two lines of text where a column has a second field.
constexpr int kTwoLineRowHeight = 34;

} // namespace

TGridComplex::TGridComplex(QWidget* parent)
    : QWidget(parent)
    , Grid(new TGridExt)
    , View(new GridView(Grid, this))
    , m_grid(Grid)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View);
    View->setRowHeight(kTwoLineRowHeight);
    connect(View, &GridView::failed, this, [this](const QString& message) {
        SkinMessageDlg(message, MsgDlgType::Error, mbOK, 0);
    });
}

TGridComplex::~TGridComplex()
{
    // Members are destroyed before the QWidget base deletes its children. Without this, the child
    // view would outlive m_grid's grid.
    delete View;   // before the grid it shows
}

void TGridComplex::SetSkinData(const SkinData& skin)
{
    const GridColors colors = GridColors::FromSkin(skin);
    View->delegate()->setColors(colors);
    View->header()->setColors(colors);
    View->header()->setMenuEnabled(true);
    View->setFont(skin.font(View->font()));
    View->viewport()->update();
}

} // namespace kt

#pragma once
// The panel that shows a tree grid: it owns the grid (Grid) and its view
// (View), whose scroll bars carry the skin elements "kt_vscrollbar" and
// "bothhscrollbar". Giving it the skin sets the grid's colours and row
// height and makes the header's column menu available.

#include <QWidget>

#include <memory>

namespace kt {

class GridView;
class SkinData;
class TGridExt;

class TGridComplex : public QWidget {
    Q_OBJECT
public:
    explicit TGridComplex(QWidget* parent = nullptr);
    ~TGridComplex() override;

    void SetSkinData(const SkinData& skin);

    TGridExt* const Grid;
    GridView* const View;

private:
    std::unique_ptr<TGridExt> m_grid;
};

} // namespace kt

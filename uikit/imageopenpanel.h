#pragma once

#include <QFileDialog>

namespace varnolt {

/// An open dialog for images; it adds nothing to the file dialog yet.
class ImageOpenPanel : public QFileDialog {
    Q_OBJECT

public:
    explicit ImageOpenPanel(QWidget *parent = nullptr, Qt::WindowFlags flags = {}) : QFileDialog(parent, flags) {}
};

} // namespace varnolt

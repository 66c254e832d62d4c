// SPDX-License-Identifier: MIT
// The drive, directory and file lists of the file picker, and the DOS-path helpers they use:
// a drive alone standing for its current directory, the readable directories, and the names a
// list shows (decoded from Shift-JIS bytes, hidden ones and those the paths cannot name left out).
// A directory of a hundred thousand files lists at once: it is read once for both lists, its
// names are sorted by a key folded once, and a pattern is compiled once for all of them.

#include "platform/paths.h"
#include "platform/services.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_peer.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace zorven::ui {

namespace {

std::string drive_of(const std::string& dos) {
    if (dos.size() >= 2 && dos[1] == ':') return dos.substr(0, 2);
    return {};
}

// A drive alone stands for that drive's current directory.
std::string expand_drive(const std::string& dos) {
    if (dos.size() != 2 || dos[1] != ':') return dos;
    const std::string cwd = platform::current_dir();
    const std::string d = drive_of(cwd);
    if (!d.empty() && QString::compare(qs(d), qs(dos), Qt::CaseInsensitive) == 0) return cwd;
    return dos + "\\";
}

// Whether the program's paths can name a native entry: off Windows a backslash in a name would
// be read back as a separator, so the path would name another file.
bool nameable(const std::string& name) {
#ifdef _WIN32
    (void)name;
    return true;
#else
    return name.find('\\') == std::string::npos;
#endif
}

// One reading of a directory serves every list that shows it while one event is handled (the
// picker's directory and file lists open on the same directory together). It is dropped when
// control returns to the event loop, and not used when the directory has changed since.
struct Listing {
    std::string dos_dir;
    struct stat st {};
    std::vector<platform::DirEntry> entries;
};
std::optional<Listing> last_listing;

bool same_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

const std::vector<platform::DirEntry>& entries_of(const std::string& dos_dir) {
    const std::string native = platform::to_native(dos_dir);
    struct stat st {};
    const bool examined = ::stat(platform::find_native(native).c_str(), &st) == 0;
    if (last_listing && examined && last_listing->dos_dir == dos_dir &&
        same_state(last_listing->st, st)) {
        return last_listing->entries;
    }
    if (!last_listing) post([] { last_listing.reset(); });
    last_listing = Listing{dos_dir, st, platform::list_directory(native)};
    if (!examined) last_listing->st.st_ino = 0;  // never matches a directory that exists
    return last_listing->entries;
}

// The names of a directory's entries of one kind that a list shows, in UTF-8 (names stored in
// Shift-JIS bytes decoded), hidden ones left out, sorted regardless of letter case.
QStringList listed_names(const std::string& dos_dir, bool directories) {
    std::vector<std::pair<QString, QString>> keyed;  // folded for the order, as shown
    for (const platform::DirEntry& e : entries_of(dos_dir)) {
        if (e.name.empty() || e.name.front() == '.') continue;
        if (!nameable(e.name)) continue;
        if (directories ? e.directory : e.regular) {
            QString name = qs(e.name);
            keyed.emplace_back(name.toCaseFolded(), std::move(name));
        }
    }
    std::sort(keyed.begin(), keyed.end());
    QStringList names;
    names.reserve(static_cast<qsizetype>(keyed.size()));
    for (auto& k : keyed) names << std::move(k.second);
    return names;
}

// A name pattern such as "*.CHD", compiled once for all the names of a list and matched
// regardless of letter case, as the file system of the paths finds names. The usual form, "*"
// and then a plain ending, compares the ending alone.
class NamePattern {
public:
    explicit NamePattern(const QString& wildcard) {
        const QString rest = wildcard.mid(1);
        if (wildcard.startsWith(QLatin1Char('*')) && !rest.contains(QLatin1Char('*')) &&
            !rest.contains(QLatin1Char('?')) && !rest.contains(QLatin1Char('['))) {
            ending_ = rest;
        } else {
            rx_ = QRegularExpression::fromWildcard(wildcard, Qt::CaseInsensitive);
            rx_->optimize();
        }
    }
    bool matches(const QString& name) const {
        return rx_ ? rx_->match(name).hasMatch() : name.endsWith(ending_, Qt::CaseInsensitive);
    }

private:
    QString ending_;
    std::optional<QRegularExpression> rx_;
};

// Patterns separated by ";", "*.*" standing for every name.
std::vector<NamePattern> compiled_patterns(const std::string& pattern) {
    std::vector<NamePattern> out;
    for (QString p : qs(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        if (!p.isEmpty()) out.emplace_back(p);
    }
    if (out.empty()) out.emplace_back(QStringLiteral("*"));
    return out;
}

// The DOS-style form of a readable directory, or nothing.
std::optional<std::string> readable_dir(const std::string& dos) {
    const std::string native = platform::to_native(expand_drive(dos));
    // Looked up as every file is (a directory named in Shift-JIS bytes too); the path itself
    // keeps the names as the program shows them.
    if (native.empty() || !platform::readable_directory(native)) return std::nullopt;
    const QString clean = QDir::cleanPath(QFileInfo(qs(native)).absoluteFilePath());
    std::string out = platform::from_native(ss(clean));
    if (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

}  // namespace

// ---- DriveList ------------------------------------------------------------------------------

namespace {

class DriveWidget final : public QComboBox, public detail::Peer {
public:
    explicit DriveWidget(QWidget* parent) : QComboBox(parent) {
        widget = this;
#ifdef _WIN32
        for (const QFileInfo& d : QDir::drives()) addItem(d.path().left(2).toUpper());
#else
        addItem(qs(drive_of(platform::from_native("/"))));
#endif
        const int here = findText(qs(drive_of(platform::current_dir())), Qt::MatchFixedString);
        setCurrentIndex(here >= 0 ? here : 0);
        current = currentIndex();
        connect(this, &QComboBox::activated, this, [this](int index) {
            if (index == current) return;
            current = index;
            if (auto* d = static_cast<DriveList*>(control)) run(d->on_change);
        });
    }
    int current = 0;
};

}  // namespace

DriveList::DriveList(Form& form, Rect rect) : Control(form, rect) {
    bind(new DriveWidget(native(form)));
}

std::string DriveList::drive() const {
    const auto* w = static_cast<QComboBox*>(widget());
    return w ? ss(w->currentText()) : std::string();
}

bool DriveList::set_drive(const std::string& drive) {
    auto* w = static_cast<DriveWidget*>(widget());
    if (w == nullptr) return false;
    const int index = w->findText(qs(drive_of(drive)), Qt::MatchFixedString);
    if (index < 0) return false;
    w->setCurrentIndex(index);
    w->current = index;
    return true;
}

// ---- DirList --------------------------------------------------------------------------------

namespace {

class DirWidget final : public QListWidget, public detail::Peer {
public:
    explicit DirWidget(QWidget* parent) : QListWidget(parent) {
        widget = this;
        setUniformItemSizes(true);
        connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            const std::string to = ss(item->data(Qt::UserRole).toString());
            if (to == path) return;
            // A directory that cannot be read (gone since it was listed) leaves the list on the
            // previous one, marked again, and without that entry.
            if (!open(to)) {
                rebuild();
                return;
            }
            if (auto* d = static_cast<DirList*>(control)) run(d->on_change);
        });
    }

    bool open(const std::string& dos) {
        const auto dir = readable_dir(dos);
        if (!dir) return false;
        path = *dir;
        rebuild();
        return true;
    }

    // The path's directories from the drive's root down, each a level deeper, then the
    // subdirectories one level deeper still.
    void rebuild() {
        clear();
        const std::string drive = drive_of(path);
        std::string so_far = drive + "\\";
        add(so_far, 0, QString::fromStdString(so_far));
        int level = 1;
        std::size_t start = so_far.size();
        while (start < path.size()) {
            std::size_t end = path.find('\\', start);
            if (end == std::string::npos) end = path.size();
            const std::string name = path.substr(start, end - start);
            so_far = (so_far.back() == '\\' ? so_far : so_far + "\\") + name;
            add(so_far, level++, qs(name));
            start = end + 1;
        }
        setCurrentRow(count() - 1);
        for (const QString& sub : listed_names(path, true)) {
            const std::string base = path.back() == '\\' ? path : path + "\\";
            add(base + ss(sub), level, sub);
        }
    }

    void add(const std::string& full, int level, const QString& shown) {
        auto* item = new QListWidgetItem(QString(level * 2, QLatin1Char(' ')) + shown, this);
        item->setData(Qt::UserRole, qs(full));
    }

    std::string path;
};

}  // namespace

DirList::DirList(Form& form, Rect rect) : Control(form, rect) {
    auto* w = new DirWidget(native(form));
    if (!w->open(platform::current_dir())) w->open(drive_of(platform::current_dir()) + "\\");
    bind(w);
}

std::string DirList::path() const {
    const auto* w = static_cast<DirWidget*>(widget());
    return w ? w->path : std::string();
}

bool DirList::set_path(const std::string& path) {
    auto* w = static_cast<DirWidget*>(widget());
    return w != nullptr && w->open(path);
}

// ---- FileList -------------------------------------------------------------------------------

namespace {

class FileWidget final : public QListWidget, public detail::Peer {
public:
    explicit FileWidget(QWidget* parent) : QListWidget(parent) {
        widget = this;
        // Every entry is one line of the same font: the list need not measure each of them.
        setUniformItemSizes(true);
        connect(this, &QListWidget::itemClicked, this, [this] { notify(); });
    }

    bool open(const std::string& dos) {
        const auto dir = readable_dir(dos);
        if (!dir) return false;
        path = *dir;
        files = listed_names(path, false);
        show_matching();
        return true;
    }

    // The directory's files that match the pattern; a new pattern needs no new reading.
    void show_matching() {
        clear();
        const std::vector<NamePattern> patterns = compiled_patterns(pattern);
        QStringList shown;
        for (const QString& name : files) {
            for (const NamePattern& p : patterns) {
                if (p.matches(name)) {
                    shown << name;
                    break;
                }
            }
        }
        addItems(shown);
    }

    int selected_row() const {
        const auto items = selectedItems();
        return items.isEmpty() ? -1 : row(items.front());
    }

    void notify() {
        if (auto* f = static_cast<FileList*>(control)) run(f->on_click);
    }

    std::string path;
    std::string pattern = "*.*";
    QStringList files;  // every file of the directory that a list shows

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int before = selected_row();
        QListWidget::keyPressEvent(e);
        if (selected_row() != before) notify();
    }
};

}  // namespace

FileList::FileList(Form& form, Rect rect) : Control(form, rect) {
    auto* w = new FileWidget(native(form));
    if (!w->open(platform::current_dir())) w->open(drive_of(platform::current_dir()) + "\\");
    bind(w);
}

std::string FileList::path() const {
    const auto* w = static_cast<FileWidget*>(widget());
    return w ? w->path : std::string();
}

bool FileList::set_path(const std::string& path) {
    auto* w = static_cast<FileWidget*>(widget());
    return w != nullptr && w->open(path);
}

void FileList::set_pattern(const std::string& pattern) {
    pattern_ = pattern;
    if (auto* w = static_cast<FileWidget*>(widget())) {
        w->pattern = pattern;
        w->show_matching();
    }
}

int FileList::count() const {
    const auto* w = static_cast<FileWidget*>(widget());
    return w ? w->count() : 0;
}

std::string FileList::item(int index) const {
    const auto* w = static_cast<FileWidget*>(widget());
    const QListWidgetItem* it = w ? w->item(index) : nullptr;
    return it ? ss(it->text()) : std::string();
}

int FileList::selected() const {
    const auto* w = static_cast<FileWidget*>(widget());
    return w ? w->selected_row() : -1;
}

void FileList::set_selected(int index) {
    auto* w = static_cast<FileWidget*>(widget());
    if (w == nullptr) return;
    if (index < 0 || index >= w->count()) {
        w->clearSelection();
        w->setCurrentRow(-1);
        return;
    }
    w->setCurrentRow(index);
}

std::string FileList::file_name() const {
    const int i = selected();
    return i < 0 ? std::string() : item(i);
}

}  // namespace zorven::ui

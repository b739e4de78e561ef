/*
 * Holds configuration items, checks values through validators, and moves values between the items
 * and a JSON file with one object per group. load passes stored values through setValue, so a
 * rejected stored value becomes the default. set instead refuses such a value, and otherwise saves
 * the whole file and emits the signals the item calls for. save merges the items into what the
 * file already holds, first moving an oversized or non-object file aside, and writes through
 * saveWholeFile. Values are compared with sameValue, so numbers of different types match by value,
 * while strings, bools and numbers never match one another.
 */
#include "kit/core/config.h"

#include "kit/core/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace fluent {
namespace {

bool isNumber(const QVariant &v)
{
    // Only these types count as numbers; a numeric string such as "1" does not, so it never
    // matches an int option.
    switch (static_cast<QMetaType::Type>(v.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isNumber(a) && isNumber(b))
        return std::abs(a.toDouble() - b.toDouble()) < 1e-9;
    // A bool matches only a bool of the same truth value, so true never equals an int option 1.
    if (a.type() == QVariant::Bool || b.type() == QVariant::Bool)
        return a.type() == b.type() && a.toBool() == b.toBool();
    // QVariant's own == converts ("1" == 1), so other kinds must match in type first.
    return a.type() == b.type() && a == b;
}

const QString themeGroup = QStringLiteral("Personalize");
const QString themeKey = QStringLiteral("ThemeMode");

} // namespace

QString themeToString(Theme theme)
{
    switch (theme) {
    case Theme::Light:
        return QStringLiteral("Light");
    case Theme::Dark:
        return QStringLiteral("Dark");
    case Theme::Auto:
        break;
    }
    // Auto is also the result for any value outside the enum.
    return QStringLiteral("Auto");
}

Theme themeFromString(const QString &text)
{
    if (text == QLatin1String("Light"))
        return Theme::Light;
    if (text == QLatin1String("Dark"))
        return Theme::Dark;
    return Theme::Auto;
}

OptionsValidator::OptionsValidator(QVariantList options) : m_options(std::move(options)) {}

// Returns the stored option rather than value, so callers get the option's own type; with
// duplicate options the first one wins.
QVariant OptionsValidator::match(const QVariant &value) const
{
    for (const QVariant &option : m_options) {
        if (sameValue(option, value))
            return option;
    }
    return QVariant();
}

bool OptionsValidator::validate(const QVariant &value) const
{
    return match(value).isValid();
}

QVariant OptionsValidator::correct(const QVariant &value) const
{
    const QVariant found = match(value);
    if (found.isValid())
        return found;
    // An unmatched value becomes the first option; with no options the result is an invalid
    // QVariant.
    return m_options.isEmpty() ? QVariant() : m_options.first();
}

// The first option is true, so correct() turns any non-bool into true.
BoolValidator::BoolValidator() : OptionsValidator({true, false}) {}

ConfigItem::ConfigItem(QString group, QString key, QVariant defaultValue,
                       std::unique_ptr<ConfigValidator> validator, bool restart, QObject *parent)
    : QObject(parent), m_group(std::move(group)), m_key(std::move(key)),
      m_default(std::move(defaultValue)), m_value(m_default), m_validator(std::move(validator)),
      m_restart(restart)
{
}

bool ConfigItem::setValue(const QVariant &value)
{
    QVariant admitted = value;
    if (m_validator) {
        // A rejected value falls back to the default, not to correct(): "Blue" for the theme item
        // stores "Auto".
        if (!m_validator->validate(value))
            admitted = m_default;
        else if (auto *options = dynamic_cast<const OptionsValidator *>(m_validator.get()))
            admitted = options->match(value); // keep the option's own type (1 stays int)
    }
    // Both value and type must match for nothing to change, so replacing a stored 1.0 with the
    // option 1 still stores the int and emits valueChanged.
    if (sameValue(admitted, m_value) && admitted.type() == m_value.type())
        return false;
    m_value = admitted;
    emit valueChanged(m_value);
    return true;
}

OptionsConfigItem::OptionsConfigItem(QString group, QString key, QVariant defaultValue,
                                     QVariantList options, bool restart, QObject *parent)
    : ConfigItem(std::move(group), std::move(key), std::move(defaultValue),
                 std::make_unique<OptionsValidator>(std::move(options)), restart, parent)
{
}

QVariantList OptionsConfigItem::options() const
{
    // The static_cast holds because the constructor always installs an OptionsValidator.
    return static_cast<const OptionsValidator *>(validator())->options();
}

ConfigBase::ConfigBase(QObject *parent) : QObject(parent)
{
    // Registered under its qualified name so Qt's meta-type system knows the argument of
    // themeChanged, as queued connections need.
    qRegisterMetaType<fluent::Theme>("fluent::Theme");
    themeMode = addItem(new OptionsConfigItem(
        themeGroup, themeKey, QStringLiteral("Auto"),
        {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Auto")}));
}

ConfigBase::~ConfigBase() = default;

Theme ConfigBase::theme() const
{
    return themeFromString(themeMode->value().toString());
}

void ConfigBase::load(const QString &path)
{
    // The path is kept even when the file cannot be opened or parsed, so a later save() writes
    // there.
    m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return;
    const QJsonObject root = doc.object();
    for (ConfigItem *item : m_items) {
        const QJsonValue group = root.value(item->group());
        if (!group.isObject())
            continue;
        const QJsonObject members = group.toObject();
        if (!members.contains(item->key()))
            continue;
        // JSON numbers come back as double; setValue then matches an int option by value and
        // stores the option's int.
        item->setValue(members.value(item->key()).toVariant());
    }
}

bool ConfigBase::save(QString *error)
{
    if (m_path.isEmpty())
        return false;
    // Members of the file that belong to no item are kept.
    QJsonObject root;
    // Set for a file over maxSettingsFileSize, which is not read at all, or for non-empty content
    // that is not a JSON object.
    bool damaged = false;
    {
        QFile existing(m_path);
        if (existing.exists()) {
            // A file that is there but cannot be read is left alone rather than replaced
            // by one that has lost its other members.
            if (!existing.open(QIODevice::ReadOnly)) {
                if (error)
                    *error = existing.errorString();
                return false;
            }
            damaged = existing.size() > maxSettingsFileSize;
            if (!damaged) {
                const QByteArray bytes = existing.readAll();
                const QJsonDocument doc = QJsonDocument::fromJson(bytes);
                if (doc.isObject())
                    root = doc.object();
                else
                    damaged = !bytes.trimmed().isEmpty(); // an empty file holds nothing
            }
        }
    }
    // A file that is not a configuration (a hand edit gone wrong, a cut-off copy) is kept
    // beside the new one, with whatever its owner had in it.
    if (damaged) {
        const QString kept = keepDamagedFile(m_path);
        if (kept.isEmpty()) {
            if (error)
                *error = QStringLiteral("the unusable file could not be moved aside");
            return false;
        }
        emit damagedFileKept(m_path, kept);
    }
    for (const ConfigItem *item : m_items) {
        // QJsonObject values are copies, so each group is taken out, changed and put back. Members
        // of the group that belong to no item stay.
        QJsonObject group = root.value(item->group()).toObject();
        group.insert(item->key(), QJsonValue::fromVariant(item->value()));
        root.insert(item->group(), group);
    }
    // Creates the folder for a first save to a new location; if that fails, saveWholeFile reports
    // the error.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QString reason =
        saveWholeFile(m_path, QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!reason.isEmpty() && error)
        *error = reason;
    return reason.isEmpty();
}

void ConfigBase::set(ConfigItem *item, const QVariant &value)
{
    // A value the item does not admit leaves it as it is; only a stored file falls back
    // to the default.
    if (item->validator() && !item->validator()->validate(value))
        return;
    if (!item->setValue(value))
        return;
    QString reason;
    // A failed save leaves the new value in the item. Only saveFailed reports it, and the restart
    // and theme signals still follow.
    if (!save(&reason))
        emit saveFailed(m_path, reason);
    if (item->restart())
        emit restartRequired();
    if (item == themeMode)
        emit themeChanged(theme());
}

} // namespace fluent

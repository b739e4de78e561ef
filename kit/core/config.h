#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

namespace fluent {

// Light, dark, or whatever the system uses.
enum class Theme { Light, Dark, Auto };

QString themeToString(Theme theme);         // "Light", "Dark", "Auto"
Theme themeFromString(const QString &text); // anything unknown gives Auto

// Decides which values an item admits and what replaces one that it does not.
class ConfigValidator
{
public:
    virtual ~ConfigValidator() = default;
    virtual bool validate(const QVariant &value) const = 0;
    virtual QVariant correct(const QVariant &value) const = 0;
};

// Admits exactly the listed values; numbers compare by value (1 equals 1.0).
class OptionsValidator : public ConfigValidator
{
public:
    explicit OptionsValidator(QVariantList options);
    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override; // first option
    const QVariantList &options() const { return m_options; }
    // The listed option equal to value, in the option's own type; invalid when none.
    QVariant match(const QVariant &value) const;

private:
    QVariantList m_options;
};

class BoolValidator : public OptionsValidator
{
public:
    BoolValidator();
};

// One typed option: group and key in the configuration file, default, validator, and
// whether a change only takes effect at the next start.
class ConfigItem : public QObject
{
    Q_OBJECT

public:
    ConfigItem(QString group, QString key, QVariant defaultValue,
               std::unique_ptr<ConfigValidator> validator = nullptr, bool restart = false,
               QObject *parent = nullptr);

    const QString &group() const { return m_group; }
    const QString &key() const { return m_key; }
    const QVariant &defaultValue() const { return m_default; }
    const QVariant &value() const { return m_value; }
    bool restart() const { return m_restart; }
    const ConfigValidator *validator() const { return m_validator.get(); }

    // Stores value when the validator admits it, else the default. Returns true when the
    // stored value changed.
    bool setValue(const QVariant &value);

signals:
    void valueChanged(const QVariant &value);

private:
    QString m_group;
    QString m_key;
    QVariant m_default;
    QVariant m_value;
    std::unique_ptr<ConfigValidator> m_validator;
    bool m_restart;
};

// An item that takes one of a fixed list of values.
class OptionsConfigItem : public ConfigItem
{
    Q_OBJECT

public:
    OptionsConfigItem(QString group, QString key, QVariant defaultValue, QVariantList options,
                      bool restart = false, QObject *parent = nullptr);
    QVariantList options() const;
};

// Base of an application's configuration: holds its items in declaration order, loads
// them from a JSON file (one object per group) and saves the file on every change made
// through set(). Comes with the theme item.
class ConfigBase : public QObject
{
    Q_OBJECT

public:
    explicit ConfigBase(QObject *parent = nullptr);
    ~ConfigBase() override;

    OptionsConfigItem *themeMode; // "Light", "Dark" or "Auto", group "Personalize"

    Theme theme() const;

    // Reads the file into the items. Missing file, invalid JSON, missing or unknown
    // members: the items concerned keep their current value; a rejected value gives the
    // item's default. The file is not written.
    void load(const QString &path);
    // Writes every item to the file last loaded, keeping the file's members that belong to
    // no item; returns false when that fails (a file that exists but cannot be read is
    // not replaced); error then says why. A file that is not a JSON object, or is larger
    // than maxSettingsFileSize, is first moved aside (keepDamagedFile, damagedFileKept).
    bool save(QString *error = nullptr);
    QString filePath() const { return m_path; }

    // Sets an item, saves the file, and raises restartRequired or themeChanged as the
    // item asks. Setting the current value, or one the item does not admit, does nothing.
    void set(ConfigItem *item, const QVariant &value);

    const std::vector<ConfigItem *> &items() const { return m_items; }

signals:
    void restartRequired();
    void themeChanged(fluent::Theme theme);
    void saveFailed(const QString &path, const QString &reason);
    // The file at path could not be used and now stands at keptCopy.
    void damagedFileKept(const QString &path, const QString &keptCopy);

protected:
    // Takes the item into this configuration; items are kept in the order they are added.
    template <typename Item> Item *addItem(Item *item)
    {
        item->setParent(this);
        m_items.push_back(item);
        return item;
    }

private:
    std::vector<ConfigItem *> m_items;
    QString m_path;
};

} // namespace fluent

Q_DECLARE_METATYPE(fluent::Theme)

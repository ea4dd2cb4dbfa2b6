/*
 * Checks how the desktop's colour scheme and motion preference are worked out from a settings
 * portal on a private bus, with the gsettings tool as a second source. Each test sets up its
 * surroundings first, a fake portal, a narrowed PATH or neither portal nor tool, then builds the
 * appearance, waits in settle() for its first answers and only then reads the values. The last
 * test goes on to send change signals and counts the notifications.
 */
#include "platform/linux/portal_desktop_appearance.h"

#include "platform/private_bus.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vertavo {
namespace {

// Registered while globals are initialised, before the tests run; the tests ask for the bus
// address only in their bodies. `testing` here is vertavo::testing, not Google Test's namespace.
testing::BusEnvironment* const busEnvironment = testing::addBusEnvironment();

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

using Settings = std::map<std::pair<QString, QString>, QVariant>;

// A settings portal that knows `settings` and answers NotFound for anything else.
std::shared_ptr<testing::FakeObject> portal(Settings settings) {
    // Settings are captured by value because the handler lives on in the returned object after
    // this function's parameter is gone.
    return std::make_shared<testing::FakeObject>([settings](const QDBusMessage& call) {
        if (call.interface() != settingsInterface || call.member() != QStringLiteral("Read") ||
            call.arguments().size() != 2) {
            return QDBusMessage();
        }
        // Read's arguments are the group and then the key, the same order as the pairs in the map.
        const auto key = std::pair{call.arguments()[0].toString(), call.arguments()[1].toString()};
        const auto found = settings.find(key);
        if (found == settings.end()) {
            return call.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                         QStringLiteral("Requested setting not found"));
        }
        // Read answers a variant holding the value's variant.
        const QVariant inner = QVariant::fromValue(QDBusVariant(found->second));
        // With both layers a reader has to unwrap twice to reach the value. Change signals carry a
        // single layer, as the last test sends them.
        return call.createReply(QVariant::fromValue(QDBusVariant(inner)));
    });
}

// PATH holds only a folder with (optionally) a fake gsettings printing `answer`.
class FakePath {
  public:
    // The old PATH is saved in the initialiser list, before the body overwrites it. PATH belongs
    // to the whole process, so only one of these should be alive at a time.
    explicit FakePath(std::optional<QByteArray> answer) : saved_(qgetenv("PATH")) {
        // Without an answer the folder stays empty, and a search of PATH finds no gsettings at
        // all, even on a machine that has it installed.
        if (answer) {
            QFile script(dir_.filePath(QStringLiteral("gsettings")));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            // The script answers exactly one query and exits with 1 for other arguments, so asking
            // for a wrong key counts as a failed call. The shell is named by its full path because
            // PATH no longer leads to it.
            script.write(
                "#!/bin/sh\n[ \"$*\" = \"get org.gnome.desktop.interface "
                "enable-animations\" ] || exit 1\necho " +
                *answer + "\n");
            // Closing flushes the text and must come before the script is run: Linux refuses to
            // execute a file that is still open for writing.
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", dir_.path().toLocal8Bit());
    }
    ~FakePath() { qputenv("PATH", saved_); }
    FakePath(const FakePath&) = delete;
    FakePath& operator=(const FakePath&) = delete;

  private:
    QTemporaryDir dir_;
    QByteArray saved_;
};

struct Outcome {
    ColorScheme scheme;
    bool reduceMotion;
};

// The spy is attached after the constructor has returned, so this relies on `settled` being
// emitted later, from the event loop. One emitted during construction would be missed, and the
// wait would fail after 5 seconds.
Outcome settle(PortalDesktopAppearance& appearance) {
    QSignalSpy settled(&appearance, &PortalDesktopAppearance::settled);
    EXPECT_TRUE(settled.wait(5000));
    return {appearance.colorScheme(), appearance.reduceMotion()};
}

TEST(PortalDesktopAppearanceTest, ReadsThePortalAndFallsBackToGnomeAnimations) {
    // The values are unsigned, as the portal sends them. The motion key uses the same numbers
    // here, so `dark` (1) also stands for reduced motion and `none` (0) for no preference.
    const QVariant dark = QVariant::fromValue(1u);
    const QVariant light = QVariant::fromValue(2u);
    const QVariant none = QVariant::fromValue(0u);
    const auto appearanceKey = [](const char* key) {
        return std::pair{QStringLiteral("org.freedesktop.appearance"), QString::fromUtf8(key)};
    };
    const auto animations = std::pair{QStringLiteral("org.gnome.desktop.interface"),
                                      QStringLiteral("enable-animations")};
    struct Case {
        const char* name;
        Settings settings;
        std::optional<QByteArray> gsettings;
        Outcome expected;
    };
    // The motion answer comes from the first source that has one: the portal's reduced-motion,
    // then GNOME's animations key through the portal, then gsettings. In the second case
    // reduced-motion is 0, which is already an answer, so animations being off does not count and
    // the result is false. In the third that key is missing, so animations off gives true. In the
    // fourth both keys are missing and the tool's "false" gives true.
    const std::vector<Case> cases = {
        {"dark and reduced",
         {{appearanceKey("color-scheme"), dark}, {appearanceKey("reduced-motion"), dark}},
         std::nullopt,
         {ColorScheme::dark, true}},
        {"light, no motion preference, GNOME animations off are not asked",
         {{appearanceKey("color-scheme"), light},
          {appearanceKey("reduced-motion"), none},
          {animations, false}},
         std::nullopt,
         {ColorScheme::light, false}},
        {"no preference reads light; GNOME animations off through the portal",
         {{appearanceKey("color-scheme"), none}, {animations, false}},
         std::nullopt,
         {ColorScheme::light, true}},
        {"portal without either motion key asks gsettings",
         {{appearanceKey("color-scheme"), dark}},
         QByteArray("false"),
         {ColorScheme::dark, true}},
        {"gsettings with animations on", {}, QByteArray("true"), {ColorScheme::light, false}},
        {"garbage values are ignored",
         {{appearanceKey("color-scheme"), QStringLiteral("dark")},
          {appearanceKey("reduced-motion"), QStringLiteral("yes")},
          {animations, QStringLiteral("off")}},
         QByteArray("maybe"),
         {ColorScheme::light, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeServices services(busEnvironment->bus.address(), QStringLiteral("portal"));
        ASSERT_TRUE(services.add(portalService, portalPath, portal(c.settings)));
        // Declared before the appearance, so the narrowed PATH covers its whole life and is
        // restored only after it is destroyed.
        const FakePath path(c.gsettings);
        PortalDesktopAppearance appearance;
        const Outcome outcome = settle(appearance);
        EXPECT_EQ(outcome.scheme, c.expected.scheme);
        EXPECT_EQ(outcome.reduceMotion, c.expected.reduceMotion);
        // Frees the name and path for the portal of the next case.
        services.remove(portalService, portalPath);
    }
}

TEST(PortalDesktopAppearanceTest, NoPortalAndNoToolMeansLightWithFullMotion) {
    const FakePath path(std::nullopt);
    PortalDesktopAppearance appearance;
    const Outcome outcome = settle(appearance);
    EXPECT_EQ(outcome.scheme, ColorScheme::light);
    EXPECT_FALSE(outcome.reduceMotion);
}

TEST(PortalDesktopAppearanceTest, WithoutAnAnswerOrAPreferenceThePlatformSchemeHolds) {
    const auto colorScheme =
        std::pair{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")};
    struct Case {
        const char* name;
        // Empty means that no portal is registered, which differs from a portal that answers 0 for
        // no preference.
        std::optional<uint> portalScheme;
        ColorScheme expected;
    };
    const Case cases[] = {
        {"no portal", std::nullopt, ColorScheme::dark},
        {"no preference", 0u, ColorScheme::dark},
        {"light asked for", 2u, ColorScheme::light},
        {"dark asked for", 1u, ColorScheme::dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeServices services(busEnvironment->bus.address(), QStringLiteral("portal"));
        if (c.portalScheme) {
            ASSERT_TRUE(
                services.add(portalService, portalPath,
                             portal({{colorScheme, QVariant::fromValue(*c.portalScheme)}})));
        }
        const FakePath path(std::nullopt);
        // The platform's scheme is dark here, so a result of light can only come from the portal.
        // Elsewhere in these tests no scheme is passed and the same lack of preference reads as
        // light.
        PortalDesktopAppearance appearance(QDBusConnection::sessionBus(), ColorScheme::dark);
        EXPECT_EQ(settle(appearance).scheme, c.expected);
        if (c.portalScheme) {
            services.remove(portalService, portalPath);
        }
    }
}

TEST(PortalDesktopAppearanceTest, MissingBusIsNoError) {
    const FakePath path(std::nullopt);
    // A name that was not connected before gives a disconnected connection object. The appearance
    // must still settle, or settle() would time out.
    PortalDesktopAppearance appearance(QDBusConnection(QStringLiteral("never-connected")));
    const Outcome outcome = settle(appearance);
    EXPECT_EQ(outcome.scheme, ColorScheme::light);
    EXPECT_FALSE(outcome.reduceMotion);
}

TEST(PortalDesktopAppearanceTest, FollowsSettingChanges) {
    testing::FakeServices services(busEnvironment->bus.address(), QStringLiteral("portal"));
    ASSERT_TRUE(services.add(
        portalService, portalPath,
        portal({{{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")},
                 QVariant::fromValue(2u)},
                {{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion")},
                 QVariant::fromValue(0u)}})));
    const FakePath path(std::nullopt);
    PortalDesktopAppearance appearance;
    // The first answers are taken in before the spy below exists, so its count covers later
    // changes only. The portal starts at light and no preference, which makes each of the first
    // two signals a real change.
    settle(appearance);
    QSignalSpy changed(&appearance, &DesktopAppearance::changed);

    const auto send = [&](const char* group, const char* key, const QVariant& value) {
        // ASSERT returns from this lambda only, not from the test; a failed send then shows up
        // again as a timeout in the wait that follows.
        ASSERT_TRUE(services.emitSignal(portalPath, settingsInterface,
                                        QStringLiteral("SettingChanged"),
                                        {QString::fromUtf8(group), QString::fromUtf8(key),
                                         QVariant::fromValue(QDBusVariant(value))}));
    };
    send("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(1u));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);

    send("org.freedesktop.appearance", "reduced-motion", QVariant::fromValue(1u));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(appearance.reduceMotion());

    // Unrelated settings change nothing.
    send("org.freedesktop.appearance", "accent-color", QVariant::fromValue(3u));
    // This signal follows the unrelated one from the same sender, so once its change arrives the
    // other has been handled too. A total of 3, for dark, reduced motion and light, shows that the
    // accent colour added none.
    send("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(2u));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
    services.remove(portalService, portalPath);
}

}  // namespace
}  // namespace vertavo

/*
 * Each function builds a complete palette and returns it by value; nothing changes on screen until
 * the caller passes it to QApplication::setPalette. All three work from the general to the
 * particular: broad colours first, then the few that differ in one state, so later calls overwrite
 * earlier ones and their order matters.
 */
#pragma once

// Desktop palettes the windows must be readable in: a dark qt6ct palette
// (light text on dark controls), Adwaita-Dark as its Qt platform theme
// gives it, with the faint text of its inactive and disabled states, and a
// high-contrast one.

#include <QPalette>

// A setColor without a group writes the active, inactive and disabled states alike, so here an
// inactive window looks just like an active one.
inline QPalette DarkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 32), text(238, 238, 236), disabled(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    // The bevel shades are derived from the window colour, whose strongest component is 48: Light
    // brings it to 72, Midlight to 60, and Dark takes it down to 32.
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.lighter(110));
    p.setColor(QPalette::Dark, window.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(53, 132, 228));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(120, 170, 255));
    // Has to follow the calls above, which gave the disabled state the normal text colour too.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

inline QPalette AdwaitaDarkPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2d, 0x2d, 0x2d), text(0xee, 0xee, 0xec);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::Light, window.lighter(150));
        p.setColor(group, QPalette::Midlight, window.lighter(125));
        p.setColor(group, QPalette::Mid, window.lighter(110));
        p.setColor(group, QPalette::Dark, window.darker(150));
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, QColor(0x35, 0x84, 0xe4));
    }
    // The text roles are left out of the loop above because they differ by state; an active
    // placeholder gets the full text colour.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        p.setColor(QPalette::Active, role, text);
        p.setColor(QPalette::Inactive, role, QColor(0x80, 0x80, 0x80)); // the window's backdrop state
        p.setColor(QPalette::Disabled, role, QColor(0x8f, 0x8f, 0x8e));
    }
    // Replaces the 0x80 grey the loop has just set, so plain window text looks the same inactive
    // as disabled.
    p.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0x8f, 0x8f, 0x8e));
    // Only the inactive selection turns grey, from 53 to about 69 per component; the active and
    // disabled ones keep the blue.
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x35, 0x35, 0x35).lighter(130));
    return p;
}

inline QPalette HighContrastPalette()
{
    // Starting from a black button colour lets Qt work out the roles not set below, such as Light
    // and Dark.
    QPalette p(Qt::black);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button, QPalette::ToolTipBase})
            p.setColor(group, role, Qt::black);
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            p.setColor(group, role, Qt::white);
        // The selection turns the scheme round, with black text on a bright bar.
        p.setColor(group, QPalette::Highlight, QColor(0x1a, 0xeb, 0xff));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::Link, QColor(0xff, 0xff, 0x00));
    }
    // Overwrites the white from the loop, so disabled text stands out by its hue and not by being
    // fainter; tooltip text stays white.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x3f, 0xf2, 0x3f));
    return p;
}

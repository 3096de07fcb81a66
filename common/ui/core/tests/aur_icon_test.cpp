/*
 * Walks one icon holder through loading, sharing, attaching and releasing, and asks IconAlive
 * which handles survived. Each step starts from the state the one before left, and the inner scope
 * closes so that the destructor acts on the icon loaded last.
 */
#include "platform/testing/icon_alive.h"
#include "resources/gdi_test_ids.h"
#include "ui/core/aur_icon.h"

#include <gtest/gtest.h>

using aur::testing::IconAlive;

TEST(AurIcon, OwnsWhatItLoadsAndForgetsWhatItShares)
{
  HICON loaded = nullptr;
  {
    CAurIcon icon(IDI_ORANGE_24, 0, 0);
    loaded = icon.GetHandle();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(icon.IsOwned());
    EXPECT_EQ(icon.GetSize().cx, 24);
    EXPECT_EQ(icon.GetSize().cy, 24);

    EXPECT_TRUE(icon.Load(IDI_ORANGE_24, 16, 16));
    EXPECT_FALSE(IconAlive(loaded)) << "a reload destroys the owned icon";
    EXPECT_EQ(icon.GetSize().cx, 16) << "the size is read again after a change";

    EXPECT_TRUE(icon.LoadSystemIcon(32515 /* IDI_WARNING */, 0, 0));
    HICON shared = icon.GetHandle();
    EXPECT_FALSE(icon.IsOwned());
    icon.Release();
    EXPECT_TRUE(IconAlive(shared));
    EXPECT_EQ(icon.GetSize().cx, 0);

    // Unlike the system icon, a copy can be destroyed, so its survival shows that AttachShared
    // took no ownership.
    HICON copy = CopyIcon(shared);
    icon.AttachShared(copy);
    icon.Release();
    EXPECT_TRUE(IconAlive(copy));
    icon.Attach(copy);
    EXPECT_EQ(icon.ReleaseOwnership(), copy);
    EXPECT_EQ(icon.GetHandle(), copy);
    icon.Release();
    EXPECT_TRUE(IconAlive(copy));
    icon.Attach(copy);
    loaded = copy;
    // A failed load still gives up the icon held before, here the attached copy.
    EXPECT_FALSE(icon.Load(-1, 0, 0));
    EXPECT_FALSE(IconAlive(copy));
    EXPECT_FALSE(icon.Load(4321, 16, 16));
    icon.Load(IDI_ORANGE_24, 0, 0);
    loaded = icon.GetHandle();
  }
  EXPECT_FALSE(IconAlive(loaded)) << "the destructor destroys an owned icon";
  EXPECT_EQ(aur::ProcessIcon().GetHandle(), nullptr);
  EXPECT_EQ(aur::ProcessIcon().GetSize().cx, 0);
}

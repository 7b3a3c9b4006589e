#include <gtest/gtest.h>
#include "document/pres_model.h"
TEST(PresModel, NewPresentationHasNoScenes) {
    Presentation* p = pres_New();
    EXPECT_EQ(p->scenes->count, 0);
    pres_Destroy(p);
}

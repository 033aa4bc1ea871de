// Tests of the derived fields against analytic displacement fields.
#include "cli/fields/derived_fields.h"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_errors.h"

namespace {

// The two components of a sampled field, each row-major with one value per pixel.
struct Field {
    std::vector<float> x;
    std::vector<float> y;
};

// Sample (X, Y) = f(x, y) at every pixel, with x = column * stepX and y = row * stepY.
Field Sample(const DerivedGeometry& g, const std::function<std::pair<double, double>(double, double)>& f)
{
    // Rows are outside and columns inside, so pixel (column, row) lands at row * width + column in
    // both vectors.
    Field field;
    for (int32_t row = 0; row < g.height; ++row) {
        for (int32_t column = 0; column < g.width; ++column) {
            // Coordinates scale with the steps, so a negative stepX makes x run leftwards across
            // the columns.
            const auto [u, v] = f(column * g.stepX, row * g.stepY);
            field.x.push_back(static_cast<float>(u));
            field.y.push_back(static_cast<float>(v));
        }
    }
    return field;
}

TEST(DerivedFieldsTest, DivergenceAndCurlOfRotationExpansionAndShear)
{
    struct Case {
        const char* what;
        DerivedGeometry geometry;
        std::function<std::pair<double, double>(double, double)> field;
        double divergence;
        double curl;
    };
    const double w = 0.02;
    // With w = 0.02: rotation (-wy, wx) has divergence 0 and curl dY/dx - dX/dy = w + w = 0.04;
    // expansion (wx, wy) has divergence 2w; shear (wy, 0) has curl 0 - w = -w; the one-row frame
    // keeps only dY/dx = w.
    const Case cases[] = {
        {"rotation",
         {9, 7, 0.5, 0.25},
         [w](double x, double y) { return std::pair(-w * y, w * x); },
         0.0,
         2 * w},
        {"expansion",
         {9, 7, 0.5, 0.25},
         [w](double x, double y) { return std::pair(w * x, w * y); },
         2 * w,
         0.0},
        {"shear", {9, 7, 0.5, 0.25}, [w](double, double y) { return std::pair(w * y, 0.0); }, 0.0, -w},
        {"expansion along a reversed x axis",
         {6, 5, -2.0, 1.0},
         [w](double x, double) { return std::pair(w * x, 0.0); },
         w,
         0.0},
        {"rotation in a one-row frame: no y derivative",
         {5, 1, 1.0, 1.0},
         [w](double x, double y) { return std::pair(-w * y, w * x); },
         0.0,
         w},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Field field = Sample(c.geometry, c.field);
        std::vector<float> divergence(field.x.size());
        std::vector<float> curl(field.x.size());
        std::string message;
        ASSERT_EQ(ComputeDerivedField(DERIVED_DIVERGENCE, field.x.data(), field.y.data(), c.geometry,
                                      divergence.data(), &message),
                  CLI_OK)
            << message;
        ASSERT_EQ(ComputeDerivedField(DERIVED_CURL, field.x.data(), field.y.data(), c.geometry, curl.data(),
                                      &message),
                  CLI_OK);
        // Linear fields: central and one-sided differences are both exact, borders included.
        for (size_t i = 0; i < divergence.size(); ++i) {
            ASSERT_NEAR(divergence[i], c.divergence, 1e-5) << "pixel " << i;
            ASSERT_NEAR(curl[i], c.curl, 1e-5) << "pixel " << i;
        }
    }
}

TEST(DerivedFieldsTest, SpeedAndAngleOnTheScreen)
{
    struct Case {
        float x;
        float y;
        double stepY;  // a negative step turns the y axis up the screen
        double speed;
        double angle;  // degrees counter-clockwise from the right, NaN for no motion
    };
    // Unless stepY is negative, y points down the screen: (0, -1) is up, 90°; (3, 4) gives
    // atan2(-4, 3) = -53.13°, reported as 306.87°; (0, 1) with stepY -1 is 90°. A zero vector has
    // speed 0 and a NaN angle.
    const Case cases[] = {
        {1, 0, 1, 1, 0},         {0, -1, 1, 1, 90},         {-2, 0, 1, 2, 180}, {0, 1, 1, 1, 270},
        {1, -1, 1, M_SQRT2, 45}, {3, 4, 1, 5, 306.8698976}, {0, 1, -1, 1, 90},  {0, 0, 1, 0, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") step y " << c.stepY);
        // A single pixel with x step 1 and the case's y step; speed and angle need no neighbours
        // here.
        const DerivedGeometry g{1, 1, 1.0, c.stepY};
        float speed = 0.0f;
        float angle = 0.0f;
        std::string message;
        ASSERT_EQ(ComputeDerivedField(DERIVED_SPEED, &c.x, &c.y, g, &speed, &message), CLI_OK);
        ASSERT_EQ(ComputeDerivedField(DERIVED_ANGLE, &c.x, &c.y, g, &angle, &message), CLI_OK);
        EXPECT_NEAR(speed, c.speed, 1e-6);
        // NaN is near nothing, so the no-motion case is checked with isnan.
        if (std::isnan(c.angle)) {
            EXPECT_TRUE(std::isnan(angle));
        } else {
            EXPECT_NEAR(angle, c.angle, 1e-4);
        }
    }
}

TEST(DerivedFieldsTest, ListsAndUnits)
{
    std::vector<int32_t> fields;
    std::string message;
    // The list keeps the order it was given in.
    ASSERT_EQ(ParseDerivedFields("curl,speed", &fields, &message), CLI_OK);
    EXPECT_EQ(fields, (std::vector<int32_t>{DERIVED_CURL, DERIVED_SPEED}));
    // Refused in turn: an empty list, a trailing comma, a repeated field and an unknown name.
    for (const char* bad : {"", "speed,", "speed,speed", "vorticity"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseDerivedFields(bad, &fields, &message), CLI_ERR_ARGUMENT);
    }
    // Speed carries the length unit it is given, or px when that unit is empty; angle is in
    // degrees; curl gets no unit even when calibrated.
    EXPECT_EQ(DerivedFieldUnit(DERIVED_SPEED, "\xC2\xB5m"), "\xC2\xB5m");
    EXPECT_EQ(DerivedFieldUnit(DERIVED_SPEED, ""), "px");
    EXPECT_EQ(DerivedFieldUnit(DERIVED_ANGLE, ""), "degree");
    EXPECT_EQ(DerivedFieldUnit(DERIVED_CURL, "\xC2\xB5m"), "");
    const float one = 1.0f;
    float out = 0.0f;
    // A zero x step is refused as an argument error.
    EXPECT_EQ(ComputeDerivedField(DERIVED_CURL, &one, &one, DerivedGeometry{1, 1, 0.0, 1.0}, &out, &message),
              CLI_ERR_ARGUMENT);
}

}  // namespace

// The occupation measure of the turnpike example, seen in the (x, u) plane:
// every cell of the state-and-control grid that carries mass, coloured by
// its mass on a log scale, with the cells that the known optimal trajectory
// passes through outlined in blue.
//
// Render from the run directory, where "output/turnpike.pov" (and, when
// present, "output/vrai.pov") are:
//   povray +I<this file> +Ooutput/turnpike.png +W1200 +H900 -D
// Both files are lines "object{ Superbox(t1,x1,u1, t2,x2,u2, g, r ) }" with
// two opposite corners, g = 1 - mass and r an edge radius; the measure's
// corners are (10 t, 10 x, 4 u), the trajectory's (5 t, x, 3 u).
#version 3.7;
#include "colors.inc"
global_settings { assumed_gamma 1.0 }

// The picture plane: x (scene y) to the right, u (scene z, stretched) up;
// time (scene x) points away from the camera.
#declare Stretch_u = 4;
#declare To_picture = transform { matrix <0, 0, 1,  1, 0, 0,  0, Stretch_u, 0,  0, 0, 0> }

// Mass m in (1e-4, 1], pale yellow to dark red on a log scale.
#macro Mass_colour(M)
  #local V = min(1, max(0, (log(max(M, 1e-4)) + 4) / 4));
  rgb <1 - 0.45 * V, 0.95 - 0.9 * V, 0.6 - 0.6 * V>
#end

// A cell is drawn at least Min_x wide in x and Min_u high in u (in scene
// units, 10 x and 4 u), centred on the cell, so that the cells of a fine grid
// stay visible; heavier cells lie in front of lighter ones.
#declare Min_x = 0.7;
#declare Min_u = 0.2;
#macro Enlarged_box(X1, Y1, Z1, X2, Y2, Z2, Depth, Wide, High)
  #local Cy = (Y1 + Y2) / 2;
  #local Cz = (Z1 + Z2) / 2;
  #local Hy = max(abs(Y2 - Y1), Wide) / 2;
  #local Hz = max(abs(Z2 - Z1), High) / 2;
  box { <Depth - 0.01, Cy - Hy, Cz - Hz>, <Depth + 0.01, Cy + Hy, Cz + Hz> }
#end

#macro Superbox(X1, Y1, Z1, X2, Y2, Z2, G, R)
  object {
    Enlarged_box(X1, Y1, Z1, X2, Y2, Z2, -(1 - G) * 0.5, Min_x, Min_u)
    pigment { color Mass_colour(1 - G) }
    finish { ambient 1 diffuse 0 }
  }
#end

// The frame of the region: its outline in the picture plane, behind the cells.
#macro Superboxvide(X1, Y1, Z1, X2, Y2, Z2, G, R)
  union {
    cylinder { <X1 + 1, Y1, Z1>, <X1 + 1, Y2, Z1>, R * 2 }
    cylinder { <X1 + 1, Y2, Z1>, <X1 + 1, Y2, Z2>, R * 2 }
    cylinder { <X1 + 1, Y2, Z2>, <X1 + 1, Y1, Z2>, R * 2 }
    cylinder { <X1 + 1, Y1, Z2>, <X1 + 1, Y1, Z1>, R * 2 }
    pigment { color rgb 0.2 }
    finish { ambient 1 diffuse 0 }
  }
#end

union {
  #include "output/turnpike.pov"
  transform To_picture
}

#if (file_exists("output/vrai.pov"))
  #undef Superbox
  // A cell of the known trajectory (drawn at 5 t, x, 3 u, enlarged as the
  // measure's cells are): a blue outline, behind the cells with mass.
  #macro Superbox(X1, Y1, Z1, X2, Y2, Z2, G, R)
    #local Cy = (Y1 + Y2) / 2;
    #local Cz = (Z1 + Z2) / 2;
    #local Hy = max(abs(Y2 - Y1), Min_x / 10) / 2;
    #local Hz = max(abs(Z2 - Z1), Min_u * 3 / 4) / 2;
    union {
      cylinder { <0.2, Cy - Hy, Cz - Hz>, <0.2, Cy + Hy, Cz - Hz>, 0.006 }
      cylinder { <0.2, Cy + Hy, Cz - Hz>, <0.2, Cy + Hy, Cz + Hz>, 0.006 }
      cylinder { <0.2, Cy + Hy, Cz + Hz>, <0.2, Cy - Hy, Cz + Hz>, 0.006 }
      cylinder { <0.2, Cy - Hy, Cz + Hz>, <0.2, Cy - Hy, Cz - Hz>, 0.006 }
      pigment { color rgb <0.1, 0.3, 1> }
      finish { ambient 1 diffuse 0 }
    }
  #end
  union {
    #include "output/vrai.pov"
    scale <2, 10, 4 / 3> // to the measure's (10 t, 10 x, 4 u)
    transform To_picture
  }
#end

// Axes: ticks and labels in x and u units.
#declare Label_font = "timrom.ttf";
#macro Label(Text, Position, Size)
  text { ttf Label_font Text 0.01, 0 scale Size translate Position
         pigment { color rgb 0.1 } finish { ambient 1 diffuse 0 } }
#end
#for (X, 0, 7)
  cylinder { <10 * X, -0.8, 0>, <10 * X, 0, 0>, 0.12 pigment { color rgb 0.2 } finish { ambient 1 diffuse 0 } }
  Label(str(X, 0, 0), <10 * X - 0.7, -3.2, 0>, 2.2)
#end
#for (U, 0, 3)
  cylinder { <-0.8, 4 * U * Stretch_u, 0>, <0, 4 * U * Stretch_u, 0>, 0.12
             pigment { color rgb 0.2 } finish { ambient 1 diffuse 0 } }
  Label(str(U, 0, 0), <-2.6, 4 * U * Stretch_u - 0.7, 0>, 2.2)
#end
Label("state x", <31, -6.5, 0>, 2.6)
text { ttf Label_font "control u" 0.01, 0 scale 2.6 rotate 90 * z translate <-4.2, 19, 0>
       pigment { color rgb 0.1 } finish { ambient 1 diffuse 0 } }
Label("Occupation measure of the turnpike example in the (x, u) plane", <2, 51.5, 0>, 2.4)
Label("mass per cell (cells enlarged to stay visible), log scale: pale 1e-4 ... dark red 1;  blue: cells of the optimal trajectory",
      <2, 49, 0>, 1.45)

camera {
  orthographic
  location <35, 22, -100>
  look_at <35, 22, 0>
  right <86, 0, 0>
  up <0, 64.5, 0>
}
background { color rgb 1 }

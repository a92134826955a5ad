// A minimal scene for the object lines of the linear program's scenes:
// Superbox(corner, corner, g, r) draws a cell with mass, g = 1 - mass;
// Superboxvide the frame of the region.
#version 3.7;
global_settings { assumed_gamma 1.0 }

#macro Superbox(X1, Y1, Z1, X2, Y2, Z2, G, R)
  box { <X1, Y1, Z1>, <X2, Y2, Z2> pigment { color rgb <1 - G, 0.2, G> } }
#end

#macro Superboxvide(X1, Y1, Z1, X2, Y2, Z2, G, R)
  union {
    #local P = array[8] { <X1,Y1,Z1>, <X2,Y1,Z1>, <X2,Y2,Z1>, <X1,Y2,Z1>, <X1,Y1,Z2>, <X2,Y1,Z2>, <X2,Y2,Z2>, <X1,Y2,Z2> }
    #local E = array[12][2] { {0,1},{1,2},{2,3},{3,0},{4,5},{5,6},{6,7},{7,4},{0,4},{1,5},{2,6},{3,7} }
    #for (K, 0, 11)
      cylinder { P[E[K][0]], P[E[K][1]], R * 5 }
    #end
    pigment { color rgb <0.3, 0.3, 0.3> }
  }
#end

camera { location <-60, 50, -90> look_at <10, 35, 6> angle 50 }
light_source { <30, 60, -40> color rgb 1 }
light_source { <-20, 40, -10> color rgb 0.5 }
background { color rgb 1 }

#include "output/turnpike.pov"
#include "output/vrai.pov"

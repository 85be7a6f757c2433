// Blank stand-ins for the pictures not drawn yet (removed as each one lands).
#include "pictures.h"
namespace qb::mkdata {
// Makes a w by h colour image with every pixel 0; the pixel count is multiplied in size_t.
static ColorImage C(int w,int h){return ColorImage{w,h,std::vector<Pixel>(size_t(w)*h,0)};}
// Same for a grey image: w times h zero bytes.
static GreyImage G(int w,int h){return GreyImage{w,h,std::vector<uint8_t>(size_t(w)*h,0)};}
// Each builder below ignores its arguments and returns an all-zero image of the fixed size it
// names, such as 640 by 480 here.
ColorImage BuildOpenPicture(const PictureFonts&){return C(640,480);}
ColorImage BuildClosePicture(const PictureFonts&){return C(640,480);}
ColorImage BuildAlakulPicture(){return C(320,200);}
// 30 by 30 grey, all zero.
GreyImage BuildTargetSprite(){return G(30,30);}
GreyImage BuildStamp(const PictureFonts&){return G(320,200);}
GreyImage BuildCreditPicture(const PictureFonts&, int){return G(320,200);}
// The 256 by 256 builders match kTextureSide-sized pictures elsewhere, filled with zero.
GreyImage BuildEarthMap(){return G(256,256);}
GreyImage BuildVenusMap(){return G(256,256);}
GreyImage BuildLogoTexture(){return G(256,256);}
GreyImage BuildTunnelTexture(){return G(256,256);}
GreyImage BuildStone2Texture(){return G(256,256);}
GreyImage BuildGrassTexture(){return G(256,256);}
GreyImage BuildStoneTexture(){return G(256,256);}
GreyImage BuildRuneTexture(){return G(256,256);}
GreyImage BuildNew1Texture(){return G(256,256);}
GreyImage BuildNew2Texture(){return G(256,256);}
GreyImage BuildNew3Texture(){return G(256,256);}
ColorImage BuildHullTexture1(const PictureFonts&){return C(256,256);}
ColorImage BuildHullTexture2(const PictureFonts&){return C(256,256);}
ColorImage BuildAshTexture(){return C(256,256);}
ColorImage BuildVolcanicRockTexture(){return C(256,256);}
}

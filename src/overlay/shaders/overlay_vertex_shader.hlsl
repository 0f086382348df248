// The overlay's vertex shader: GUI vertices in display pixels to clip space.
// ProjectionMatrix is stored row after row for row vectors; read with the
// default column-major packing, mul(ProjectionMatrix, v) applies it to v.
cbuffer vertexBuffer : register(b0)
{
    float4x4 ProjectionMatrix;
};

struct VertexInput
{
    float2 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

struct PixelInput
{
    float4 position : SV_POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

PixelInput main(VertexInput input)
{
    PixelInput output;
    output.position = mul(ProjectionMatrix, float4(input.position.xy, 0.0f, 1.0f));
    output.colour = input.colour;
    output.uv = input.uv;
    return output;
}
